#include "shell/command_line.h"

#include <cctype>

#include "image/load_image.h"
#include "image/save_image.h"
#include "image/state.h"
#include "link/identify.h"
#include "link/sequences.h"
#include "ops/erase.h"
#include "ops/lock.h"
#include "ops/program.h"
#include "ops/read_back.h"
#include "ops/verify.h"
#include "platform/console.h"
#include "platform/process.h"
#include "shell/port_setup.h"

namespace vemko {

bool BatchChipWork = false;

namespace {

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

// A chip letter: batch face, the board reset and powered, then the operation. A port that could
// not be opened is said here, on stderr, before the first operation that needs it; words without
// chip work leave it to the main screen's message box (or to the end of a batch run).
void ChipStep() {
  State.Interactive = 0;
  BatchChipWork = true;
  ReportPortProblemOnStderr();
  PowerUp(State.PortBase);
}

}  // namespace

void ShowUsage() {
  for (const char* line : kUsage) {
    WriteText(line);
    NewLine();
  }
  ExitProgram(0);
}

void RunSequenceLetter(char letter) {
  switch (letter) {
    case 'I':
      ChipStep();
      IdentifyMcu(State.PortBase);
      break;
    case 'E':
      ChipStep();
      EraseAndBlankCheck();
      break;
    case 'W':
      ChipStep();
      ProgramMcu();
      break;
    case 'R':
      ChipStep();
      ReadMcu();
      break;
    case 'V':
      ChipStep();
      VerifyMcu();
      break;
    case 'X':
      ChipStep();
      LockMcu();
      break;
    case 'S':
      if (State.WriteFileName.empty()) {
        WriteText("The name of file where to write contets");
        NewLine();
        WriteText("is not set. Please enter +[ime fajla] as parameter");
        NewLine();
        ExitProgram(0);
      }
      State.Interactive = 0;
      SaveImage();
      break;
    case 'L':
      if (State.ReadFileName == kNoFile) {
        WriteText("The name of file where to read contets from");
        NewLine();
        ExitProgram(0);
      }
      State.Interactive = 0;
      LoadImage(State.ReadFileName);
      break;
    default:
      break;
  }
}

void WalkArguments() {
  for (int i = 1; i <= ArgCount(); ++i) {
    std::string w = ArgText(i);
    if (!w.empty() && w[0] == '*') {
      w.erase(0, 1);
      if (!w.empty()) State.ReadFileName = w;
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
        for (size_t k = 2; k < w.size(); ++k) RunSequenceLetter(Upper(w[k]));
      }
      if (w.size() > 1 && w[1] == '?') ShowUsage();
    }
    if (!w.empty() && w[0] == '?') ShowUsage();
  }
}

}  // namespace vemko
