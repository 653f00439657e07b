#include "shell/production_run.h"

#include <cctype>

#include "link/sequences.h"
#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/input_line.h"
#include "platform/port.h"
#include "platform/process.h"
#include "shell/chip_log.h"
#include "shell/chip_run.h"
#include "shell/command_line.h"
#include "shell/port_setup.h"
#include "state/chip_record.h"
#include "state/settings.h"
#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

HostOptions run;

const char* const kProtectionWords[] = {"none", "write", "rw"};

bool HasAny(const std::string& letters, const char* any) {
  return letters.find_first_of(any) != std::string::npos;
}

std::string Counts(int passed, int failed) {
  return std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
}

void SaySummary(int passed, int failed) {
  Report("production", std::to_string(passed + failed) +
                           (passed + failed == 1 ? " chip, " : " chips, ") +
                           Counts(passed, failed));
}

// The answer to the question for the next chip. The run ends at q, Q or quit (blanks around it
// left out), at the end of input, and at a line too long to be an answer.
bool NextChipWanted() {
  std::string answer;
  const InputLine got = ReadInputLine(answer);
  if (got == InputLine::TooLong)
    Report("production",
           "an answer line longer than " + std::to_string(kMaxInputLine) + " bytes ends the run");
  if (got != InputLine::Read) return false;
  const size_t first = answer.find_first_not_of(" \t");
  const size_t last = answer.find_last_not_of(" \t");
  if (first == std::string::npos) return true;
  std::string word = answer.substr(first, last - first + 1);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word != "q" && word != "quit";
}

// One chip: the words walked, the board reset and powered down, its log line written. False
// when the chip's run failed.
bool RunOneChip(bool first) {
  BeginChip(first);
  const bool walked = WalkChipWords();
  if (walked) {
    BindPort(State.PortBase);
    PowerUp(State.PortBase);
    PowerOff(State.PortBase);
  } else if (run.repeat) {
    // The next chip is changed by hand: the board waits for it powered down.
    PowerOff(State.PortBase);
  }
  const bool chipWork = State.BatchChipWork;
  bool passed = walked && !(chipWork && (State.ErrorFlag || !PortConnected()));
  if (chipWork && !PortConnected()) NoteFailureBeyondTheChip('\0', "the port stopped answering");
  // The main screen, when the words bring it up, shows the problem in a box instead.
  if (!State.Interactive) ReportPortProblemOnStderr();
  Error err;
  if (chipWork && !LogChip(passed, &err)) {
    PrintErrorLine(err.line + "; the chip's line is not in the log");
    NoteFailureBeyondTheChip('\0', err.line);
    passed = false;
  }
  return passed;
}

}  // namespace

bool CheckProductionOptions(const HostOptions& options, std::string& error) {
  const std::string letters = SequenceLetters();
  const bool batch = HasAny(letters, "+IEWRVXSLB");
  const char* needsBatch = options.repeat ? "--repeat" : options.serial ? "--serial" : nullptr;
  if (needsBatch && !batch) {
    error = std::string("vemko: ") + needsBatch +
            " works on the batch words: add a -P word, as -PLEWV; see 'vemko --help'";
    return false;
  }
  if (options.repeat) {
    if (HasAny(letters, "S")) {
      error = "vemko: --repeat and the letter S: every chip would overwrite the same file";
      return false;
    }
    for (const std::string& w : options.rest) {
      if (w.size() > 1 && w[0] == '*' && NamesStandardInput(w.substr(1))) {
        error =
            "vemko: --repeat reads the answer for the next chip from standard input, so the "
            "image cannot come from it ('" +
            PrintableName(w) + "')";
        return false;
      }
    }
  }
  if (options.serial) {
    const size_t change = letters.find_first_of("EWX");
    const size_t load = letters.find('L');
    if (change == std::string::npos || load == std::string::npos || load > change) {
      error =
          "vemko: --serial needs an L before the first letter that changes the chip (E, W or "
          "X): the number goes into the image loaded";
      return false;
    }
  }
  return true;
}

void SetProductionOptions(const HostOptions& options) {
  run = options;
  SerialSource source;
  source.on = options.serial;
  source.place = options.serialPlace;
  source.file = options.serialFile;
  source.step = options.serialStep;
  SetSerialSource(source);
  SetImageKeptSame(options.repeat);
}

void ApplyRunOptions() {
  if (run.lock >= 0) {
    State.ProtectionMode = static_cast<uint8_t>(run.lock);
    State.ProtectionOverridden = 1;
  }
  if (run.size > 0) {
    State.McuSize = static_cast<uint16_t>(run.size);
    State.SizeOverridden = 1;
  }
  if (run.log.empty() || ChipLogOpen()) return;
  // Before any chip work: a run whose chips could not be logged is not started.
  Error err;
  if (!OpenChipLog(run.log, &err)) FatalError(1, err.line);
}

std::string SettingsLine() {
  const uint8_t* r = State.SettingsRecord.data();
  // What the file says, as the program reads it; a value given for this run is said after it.
  unsigned fileSize = r[0] | r[1] << 8;
  if (fileSize != 1024 && fileSize != 2048 && fileSize != 4096) fileSize = 2048;
  const unsigned fileLock = r[3] <= 2 ? r[3] : 0;
  std::string line = "vemko: settings: " + PrintableName(SettingsLoadedFrom()) + ": port " +
                     HexAddress(State.PortBase) + ", size " + std::to_string(fileSize) +
                     ", protection " + kProtectionWords[fileLock];
  std::string overrides;
  if (State.SizeOverridden) overrides += ", size " + std::to_string(State.McuSize) + " (--size)";
  if (State.ProtectionOverridden)
    overrides +=
        std::string(", protection ") + kProtectionWords[State.ProtectionMode] + " (--lock)";
  if (!overrides.empty()) line += "; for this run" + overrides.substr(1);
  return line;
}

void RunBatchWords() {
  if (!State.Quiet && HasAny(SequenceLetters(), "+IEWRVXSLB")) PrintErrorLine(SettingsLine());
  if (!run.repeat) {
    const bool passed = RunOneChip(true);
    if (!passed && run.bell) RingBell();
    if (!State.Interactive || !passed) ExitProgram(passed ? 0 : 1);
    return;
  }
  const ProgramState start = State;
  int passed = 0, failed = 0;
  bool chipUnderWay = false;
  try {
    for (int n = 1;; ++n) {
      if (n > 1) State = start;
      chipUnderWay = true;
      const bool ok = RunOneChip(n == 1);
      chipUnderWay = false;
      ok ? ++passed : ++failed;
      const ChipRecord& r = TheChipRecord;
      std::string result = ok ? "passed" : "failed";
      if (!ok && r.failedStep) result += std::string(" at ") + r.failedStep;
      if (!ok && !r.reason.empty()) result += ": " + r.reason;
      Report("chip " + std::to_string(n), result + " (" + Counts(passed, failed) + ")",
             ok ? LineColor::Green : LineColor::Red);
      if (!ok && run.bell) RingBell();
      if (FailedBeyondTheChip()) break;
      if (run.repeatCount != 0 && n == run.repeatCount) break;
      // A simulated tray that is empty ends the run as the end of input does.
      if (CurrentPort() && !CurrentPort()->ChipWaiting()) break;
      if (CursorColumn() > 1) NewLine();
      FlushStreamConsole(false);
      PrintErrorLine(
          "vemko: Switch the board off, put the next chip in, switch it on and press Enter (q and "
          "Enter ends)");
      if (!NextChipWanted()) break;
      if (CurrentPort()) CurrentPort()->NextChip();
    }
  } catch (const ExitRequest&) {
    // A chip that a file error or a signal cut short did not pass.
    if (chipUnderWay) ++failed;
    SaySummary(passed, failed);
    throw;
  }
  SaySummary(passed, failed);
  ExitProgram(failed != 0 || FailedBeyondTheChip() ? 1 : 0);
}

}  // namespace vemko
