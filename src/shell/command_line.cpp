#include "shell/command_line.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "image/checksum.h"
#include "image/load_image.h"
#include "image/save_image.h"
#include "link/sequences.h"
#include "ops/erase.h"
#include "ops/identification.h"
#include "ops/lock.h"
#include "ops/needed_work.h"
#include "ops/program.h"
#include "ops/read_back.h"
#include "ops/verify.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/error_line.h"
#include "platform/port.h"
#include "platform/process.h"
#include "shell/chip_run.h"
#include "shell/port_setup.h"
#include "shell/spare_rule.h"
#include "state/chip_record.h"
#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

// An L of this run has loaded the image file named last.
bool imageLoaded = false;

const char* const kUsage[] = {
    "  -C   -  To run program on color displays",
    "  -M   -  To run program on monochrome displays",
    "  -P[sequence]   -  Execute sequence",
    "      Sequence supports this operations:",
    "         L - Load file to memory  ",
    "         S - Save memory contets to file",
    "         I - MCU identification",
    "         E - MCU erasure and blank check",
    "         W - Write data to MCU EEprom",
    "         V - Contets verify",
    "         R - Read contetnts from EEprom",
    "         X - Lock MCU",
    " ",
    "   *[filename] - File to read from",
    "   +[filename] - File to write to",
    " ",
    " * Programming flows in order of parameters in line",
    "       ",
};

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "-?" (anything after the ?) and "-h" ask for the usage text; "/" stands for "-".
bool AsksForUsage(const std::string& w) {
  if (w.size() < 2 || (w[0] != '-' && w[0] != '/')) return false;
  return w[1] == '?' || (w.size() == 2 && Upper(w[1]) == 'H');
}

// A chip letter: batch face, the board reset and powered, then the operation. A port that could
// not be opened is said here, on stderr, and the step fails before it starts; words without chip
// work leave it to the main screen's message box (or to the end of a batch run).
bool ChipStep() {
  State.Interactive = 0;
  State.BatchChipWork = true;
  BindPort(State.PortBase);
  BeginPortStep();
  ReportPortProblemOnStderr();
  if (!PortConnected()) {
    State.ErrorFlag = 1;
    return false;
  }
  PowerUp(State.PortBase);
  return true;
}

// After a chip operation: a port that is not connected failed it, and the reason it stopped
// answering, noted meanwhile, is said on stderr.
bool ChipStepDone() {
  if (PortConnected() && !State.ErrorFlag) return true;
  State.ErrorFlag = 1;
  ReportPortProblemOnStderr();
  return false;
}

void StartOwnLine() {
  if (CursorColumn() > 1) NewLine();
}

// The batch face cannot ask whether to go on with an image larger than the chip, so it does not.
bool ImageFitsChip() {
  if (State.ImageLength <= State.McuSize) return true;
  State.Interactive = 0;
  StartOwnLine();
  WriteText(Cp("Ucitani fajl veci od EEproma µC!"));
  NewLine();
  State.ErrorFlag = 1;
  return false;
}

// With --expect-crc32 an image of another file fails the L, before any letter changes the chip.
bool ImageIsTheExpectedOne() {
  if (!State.ExpectCrc32Given) return true;
  const uint32_t crc = ImageChecksums().crc32;
  if (crc == State.ExpectCrc32) return true;
  char line[64];
  std::snprintf(line, sizeof line, "vemko: image crc32 %08X, expected %08X",
                static_cast<unsigned>(crc), static_cast<unsigned>(State.ExpectCrc32));
  PrintErrorLine(line);
  State.ErrorFlag = 1;
  return false;
}

// A named image that no L has loaded yet is easily taken for the file's contents.
void WarnOfImageNotLoaded(char letter, const char* doing) {
  State.Interactive = 0;  // a chip letter runs in the batch face
  if (State.ReadFileName.empty() || State.ReadFileName == kNoFile || imageLoaded) return;
  Warn(std::string(1, letter) + " before any L: " + doing + " the image as it stands, not " +
       NameInLine(State.ReadFileName));
}

}  // namespace

void ShowUsage() {
  for (const char* line : kUsage) {
    WriteText(line);
    NewLine();
  }
  ExitProgram(0);
}

bool RunSequenceLetter(char letter) {
  switch (letter) {
    case 'I':
      if (!ChipStep()) return false;
      IdentifyMcu(State.PortBase);
      return ChipStepDone();
    case 'E':
      if (!ChipStep()) return false;
      EraseAndBlankCheck();
      return ChipStepDone();
    case 'W':
      WarnOfImageNotLoaded('W', "writing");
      if (!ImageFitsChip()) return false;
      if (!ChipStep()) return false;
      ProgramMcu();
      return ChipStepDone();
    case 'R':
      if (!ChipStep()) return false;
      ReadMcu();
      return ChipStepDone();
    case 'V':
      WarnOfImageNotLoaded('V', "verifying");
      if (!ChipStep()) return false;
      VerifyMcu();
      return ChipStepDone();
    case 'X':
      if (!ChipStep()) return false;
      LockMcu();
      return ChipStepDone();
    case 'B':
      if (!ChipStep()) return false;
      BlankCheckOnly();
      return ChipStepDone();
    case 'S':
      State.Interactive = 0;
      if (State.WriteFileName.empty()) {
        WriteText("The name of file where to write contets");
        NewLine();
        WriteText("is not set. Please enter +[ime fajla] as parameter");
        NewLine();
        return false;
      }
      SaveImage();
      return true;
    case 'L':
      State.Interactive = 0;
      if (State.ReadFileName == kNoFile) {
        WriteText("The name of file where to read contets from");
        NewLine();
        return false;
      }
      LoadImage(State.ReadFileName);
      imageLoaded = !State.ErrorFlag;
      return !State.ErrorFlag && ImageIsTheExpectedOne();
    default:
      return true;
  }
}

namespace {

// Only the V after a spared erase can tell a chip that took nothing (write-locked, yet reading
// blank); only an erase clears its lock bits, and the second V then decides.
bool EraseAndProgramAgain() {
  // Said even in a quiet run: the console shows a verify error that this run mends.
  Report("erase",
         "the chip did not take the image without an erase; erasing and programming again");
  State.ErrorFlag = 0;
  // The chip's record: the letters run again, and only the second verify's difference.
  TheChipRecord.steps += "EWV";
  TheChipRecord.spared.clear();
  TheChipRecord.verifyDiffered = false;
  return RunSequenceLetter('E') && RunSequenceLetter('W') && RunSequenceLetter('V');
}

// The letter at words[word][at] (the walk's word index from 0), with what an E spared before it.
bool RunLetterOfWords(const std::vector<std::string>& words, int word, size_t at,
                      EraseOutcome& spared) {
  const char letter = Upper(WordAfterNames(words[static_cast<size_t>(word)])[at]);
  const bool maySpare = State.EraseOnlyIfNeeded || State.UpdateOnly;
  if (letter == 'E' && maySpare && SparableErase(words, word, at)) {
    if (!ChipStep()) return false;
    spared = EraseWhereNeeded();
    if (spared != EraseOutcome::Erased) TheChipRecord.spared += 'E';
    return ChipStepDone();
  }
  if (letter == 'W' && spared == EraseOutcome::SparedHoldsImage) {
    if (!ImageFitsChip()) return false;
    TheChipRecord.spared += 'W';
    return true;
  }
  if (letter == 'V' && spared != EraseOutcome::Erased) {
    spared = EraseOutcome::Erased;
    if (RunSequenceLetter('V')) return true;
    return PortConnected() && EraseAndProgramAgain();
  }
  return RunSequenceLetter(letter);
}

}  // namespace

void SayBatchStopped(bool moreToDo) {
  StartOwnLine();
  if (moreToDo) {
    WriteText("Batch stopped: a step failed");
    NewLine();
  }
}

bool WordsReachThePort() {
  bool readName = State.ReadFileName != kNoFile, writeName = !State.WriteFileName.empty();
  for (int i = 1; i <= ArgCount(); ++i) {
    // The word as the walk judges it, after its '*' and '+' prefixes.
    std::string w = ArgText(i);
    if (!w.empty() && w[0] == '*') {
      w.erase(0, 1);
      if (!w.empty()) readName = true;
    }
    if (!w.empty() && w[0] == '+') {
      w.erase(0, 1);
      if (!w.empty()) writeName = true;
    }
    if (w.empty()) continue;
    if (w[0] == '?') return false;
    if (w[0] != '-' && w[0] != '/') continue;
    if (AsksForUsage(w)) return false;
    if (w.size() < 3 || Upper(w[1]) != 'P') continue;
    for (size_t k = 2; k < w.size(); ++k) {
      char letter = Upper(w[k]);
      if ((letter == 'L' && !readName) || (letter == 'S' && !writeName)) return false;
      if (std::string_view("IEWRVXB").find(letter) != std::string_view::npos) return true;
    }
  }
  // The end of the words powers the board up and down, and may bring up the main screen.
  return true;
}

void WalkArguments() {
  if (!WalkChipWords()) ExitProgram(1);
}

bool WalkChipWords() {
  std::vector<std::string> words;
  for (int i = 1; i <= ArgCount(); ++i) words.push_back(ArgText(i));
  EraseOutcome spared = EraseOutcome::Erased;
  imageLoaded = false;
  for (int i = 1; i <= ArgCount(); ++i) {
    std::string w = ArgText(i);
    if (!w.empty() && w[0] == '*') {
      w.erase(0, 1);
      if (!w.empty()) {
        NameImageFile(w);
        imageLoaded = false;  // the image now holds another file's bytes, or none
      }
    }
    if (!w.empty() && w[0] == '+') {
      State.Interactive = 0;
      w.erase(0, 1);
      if (!w.empty()) State.WriteFileName = w;
    }
    if (!w.empty() && (w[0] == '-' || w[0] == '/')) {
      char option = w.size() > 1 ? Upper(w[1]) : '\0';
      if (option == 'M') State.ColorDisplay = 0;
      if (option == 'C') State.ColorDisplay = 1;
      if (option == 'P' && w.size() >= 3) {
        for (size_t k = 2; k < w.size(); ++k) {
          if (RunChipLetter(Upper(w[k]), [&] { return RunLetterOfWords(words, i - 1, k, spared); }))
            continue;
          SayBatchStopped(k + 1 < w.size() || i < ArgCount());
          return false;
        }
      }
      if (AsksForUsage(w)) ShowUsage();
    }
    if (!w.empty() && w[0] == '?') ShowUsage();
  }
  return true;
}

std::string SequenceLetters() {
  std::string letters;
  for (int i = 1; i <= ArgCount(); ++i) {
    std::string w = ArgText(i);
    if (!w.empty() && w[0] == '*') w.erase(0, 1);
    if (!w.empty() && w[0] == '+') {
      letters += '+';
      w.erase(0, 1);
    }
    if (w.size() >= 3 && (w[0] == '-' || w[0] == '/') && Upper(w[1]) == 'P')
      for (size_t k = 2; k < w.size(); ++k) letters += Upper(w[k]);
  }
  return letters;
}

}  // namespace vemko
