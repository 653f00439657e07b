#include "shell/command_line.h"

#include <cstdio>
#include <string>

#include "image/checksum.h"
#include "image/image_origin.h"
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
#include "shell/batch_checks.h"
#include "shell/chip_run.h"
#include "shell/port_setup.h"
#include "state/chip_record.h"
#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

// One chip's walk: the run's policy, the chip's run, and what the walk has seen so far.
struct Walk {
  const RunPolicy& policy;
  ChipRun& run;
  bool imageLoaded = false;  // an L of this walk has loaded the image file named last
  EraseOutcome spared = EraseOutcome::Erased;  // what the last sparable E did
};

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
void WarnOfImageNotLoaded(const Walk& walk, char letter, const char* doing) {
  State.Interactive = 0;  // a chip letter runs in the batch face
  if (State.ReadFileName.empty() || State.ReadFileName == kNoFile || walk.imageLoaded) return;
  Warn(std::string(1, letter) + " before any L: " + doing + " the image as it stands, not " +
       NameInLine(State.ReadFileName));
}

// Runs one letter of a -P word; false when its step failed.
bool RunSequenceLetter(Walk& walk, char letter) {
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
      WarnOfImageNotLoaded(walk, 'W', "writing");
      if (!ImageFitsChip()) return false;
      if (!ChipStep()) return false;
      ProgramMcu();
      if (!ChipStepDone()) return false;
      NoteWritten(walk.run.record);
      return true;
    case 'R':
      if (!ChipStep()) return false;
      ReadMcu();
      return ChipStepDone();
    case 'V':
      WarnOfImageNotLoaded(walk, 'V', "verifying");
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
      walk.imageLoaded = !State.ErrorFlag;
      return !State.ErrorFlag && ImageIsTheExpectedOne();
    default:
      return true;
  }
}

// Only the V after a spared erase can tell a chip that took nothing (write-locked, yet reading
// blank); only an erase clears its lock bits, and the second V then decides.
bool EraseAndProgramAgain(Walk& walk) {
  // Said even in a quiet run: the console shows a verify error that this run mends.
  Report("erase",
         "the chip did not take the image without an erase; erasing and programming again");
  State.ErrorFlag = 0;
  // The chip's record: the letters run again, and only the second verify's difference.
  ChipRecord& record = walk.run.record;
  record.steps += "EWV";
  record.spared.clear();
  State.Found.verifyDiffered = false;
  return RunSequenceLetter(walk, 'E') && RunSequenceLetter(walk, 'W') &&
         RunSequenceLetter(walk, 'V');
}

// A letter of the plan, with what a sparable E before it did.
bool RunPlannedLetter(Walk& walk, const PlanStep& step) {
  const char letter = step.letter;
  ChipRecord& record = walk.run.record;
  if (letter == 'E' && walk.policy.erase.MaySpare() && step.spare == EraseSpare::Sparable) {
    if (!ChipStep()) return false;
    walk.spared = EraseWhereNeeded(walk.policy.erase);
    if (walk.spared != EraseOutcome::Erased) record.spared += 'E';
    return ChipStepDone();
  }
  if (letter == 'W' && walk.spared == EraseOutcome::SparedHoldsImage) {
    if (!ImageFitsChip()) return false;
    record.spared += 'W';
    NoteWritten(record);
    return true;
  }
  if (letter == 'V' && walk.spared != EraseOutcome::Erased) {
    walk.spared = EraseOutcome::Erased;
    if (RunSequenceLetter(walk, 'V')) return true;
    return PortConnected() && EraseAndProgramAgain(walk);
  }
  return RunSequenceLetter(walk, letter);
}

// A batch run stopped at a failed step: said on stderr when letters or words were left, so that
// the console shows what the words did and nothing else.
void SayBatchStopped(char letter, bool moreToDo) {
  StartOwnLine();
  if (moreToDo) PrintErrorLine(std::string("vemko: batch stopped: ") + letter + " failed");
}

}  // namespace

void ShowUsage() {
  for (const char* line : kUsage) {
    WriteText(line);
    NewLine();
  }
  ExitProgram(0);
}

namespace {

// Before the chip's first change (E, W or X), while it is as it was: a W to come would write an
// image nothing was put into since start.
void WarnOfWritingNothingLoaded(const Plan& plan, const ChipRun& run, char letter) {
  if (!ChangesTheChip(letter) || run.record.steps.find_first_of("EWX") != std::string::npos ||
      !WritesBeforeAnyLoad(plan))
    return;
  const std::string what = NothingLoadedText();
  if (what.empty()) return;
  State.Interactive = 0;  // a chip letter runs in the batch face, even before its step says so
  Warn("W with no image loaded: " + what);
}

}  // namespace

void WalkChip(const Plan& plan, const RunPolicy& policy, ChipRun& run) {
  Walk walk{policy, run};
  const int lastWord = static_cast<int>(plan.words.size()) - 1;
  for (const PlanStep& step : plan.steps) {
    switch (step.kind) {
      case StepKind::ReadName:
        NameImageFile(step.text);
        walk.imageLoaded = false;  // the image now holds another file's bytes, or none
        break;
      case StepKind::WriteName:
        State.Interactive = 0;
        if (!step.text.empty()) State.WriteFileName = step.text;
        break;
      case StepKind::Monochrome:
        State.ColorDisplay = 0;
        break;
      case StepKind::Color:
        State.ColorDisplay = 1;
        break;
      case StepKind::Usage:
        ShowUsage();
      case StepKind::Warning:
        if (run.first) PrintErrorLine(step.text);
        break;
      case StepKind::Letter:
        WarnOfWritingNothingLoaded(plan, run, step.letter);
        if (RunChipLetter(run, policy, step.letter, [&] { return RunPlannedLetter(walk, step); }))
          break;
        SayBatchStopped(step.letter, !step.lastOfWord || step.word < lastWord);
        return;
    }
  }
  run.walked = true;
}

}  // namespace vemko
