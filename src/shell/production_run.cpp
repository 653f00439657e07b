#include "shell/production_run.h"

#include <cctype>

#include "link/sequences.h"
#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/input_line.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "shell/chip_log.h"
#include "shell/chip_run.h"
#include "shell/command_line.h"
#include "shell/plan.h"
#include "shell/port_setup.h"
#include "state/chip_record.h"
#include "state/settings.h"
#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

// Indexed by the protection mode, so an index must stay within 0 to 2.
const char* const kProtectionWords[] = {"none", "write", "rw"};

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

// One chip: the words walked, the board reset and powered down, its log line written.
void RunOneChip(const Plan& plan, const RunPolicy& policy, ChipRun& run) {
  WalkChip(plan, policy, run);
  if (run.walked) {
    BindPort(State.PortBase);
    PowerUp(State.PortBase);
    PowerOff(State.PortBase);
  } else if (policy.repeat) {
    // The next chip is changed by hand: the board waits for it powered down.
    PowerOff(State.PortBase);
  }
  const bool chipWork = State.BatchChipWork;
  // A port that stopped answering, even in the end's power-down, or a stop with the board
  // powered, leaves no chip passed.
  if (chipWork && !PortConnected())
    NoteFailureBeyondTheChip(
        run, '\0',
        PortProblemReason() == kStoppedPowered ? PortReason() : "the port stopped answering");
  else if (chipWork && State.ErrorFlag && run.failure == ChipFailure::None)
    run.failure = ChipFailure::TheChip;
  // The main screen, when the words bring it up, shows the problem in a box instead.
  if (!State.Interactive) ReportPortProblemOnStderr();
  Error err;
  if ((chipWork || plan.WorksOnAChip()) &&
      !LogChip(run.record, run.failure == ChipFailure::None, &err)) {
    PrintErrorLine(LogLineLost(err));
    NoteFailureBeyondTheChip(run, '\0', err.line);
  }
}

// A chip's run that a signal or a file error cut short: its line once the board is down, the
// letter under way as the one that did not finish.
void LogCutShort(const Plan& plan, ChipRun& run, const ExitRequest& end) {
  if (!plan.WorksOnAChip()) return;
  PowerDownNow();
  ChipRecord& r = run.record;
  static_cast<ChipFindings&>(r) = State.Found;
  const bool passed = end.signal == 0 && end.code == 0 && run.failure == ChipFailure::None;
  if (!passed && !r.failedStep && !r.steps.empty()) r.failedStep = r.steps.back();
  if (end.signal != 0) {
    r.interrupted = true;
    r.reason = "ended by " + SignalName(end.signal);
  } else if (!passed && r.reason.empty()) {
    r.reason = end.message.rfind("vemko: ", 0) == 0 ? end.message.substr(7) : end.message;
  }
  LogChipCutShort(r, passed);
}

}  // namespace

void ApplyRunOptions(const RunPolicy& policy) {
  if (policy.lock >= 0) {
    State.ProtectionMode = static_cast<uint8_t>(policy.lock);
    State.ProtectionOverridden = 1;
  }
  if (policy.size > 0) {
    State.McuSize = static_cast<uint16_t>(policy.size);
    State.SizeOverridden = 1;
  }
  if (policy.log.empty() || ChipLogOpen()) return;
  // Before any chip work: a run whose chips could not be logged is not started.
  Error err;
  if (!OpenChipLog(policy.log, policy.station, &err)) FatalError(1, err.line);
}

std::string SettingsLine() {
  const uint8_t* r = State.SettingsRecord.data();
  // What the file says, as the program reads it; a value given for this run is said after it.
  unsigned fileSize = r[0] | r[1] << 8;
  // The size is stored low byte first: bytes 0 and 8 give 0 + 8 * 256 = 2048. A value other than
  // the three sizes counts as 2048, and a lock byte above 2 as none.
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
  // Each override starts with a comma, and substr(1) drops the first one: ", size 1024 (--size)"
  // ends up as "; for this run size 1024 (--size)".
  if (!overrides.empty()) line += "; for this run" + overrides.substr(1);
  return line;
}

void RunBatchWords(const Plan& plan, const RunPolicy& policy) {
  if (!State.Quiet && plan.DoesBatchWork()) PrintErrorLine(SettingsLine());
  if (!policy.repeat) {
    ChipRun run = FirstChipRun();
    try {
      RunOneChip(plan, policy, run);
    } catch (const ExitRequest& end) {
      LogCutShort(plan, run, end);
      throw;
    }
    const bool passed = run.failure == ChipFailure::None;
    if (!passed && policy.bell) RingBell();
    if (!State.Interactive || !passed) ExitProgram(passed ? 0 : 1);
    return;
  }
  const ProgramState start = State;
  int passed = 0, failed = 0;
  bool chipUnderWay = false, beyondTheChip = false;
  ChipRun first, run;
  try {
    for (int n = 1;; ++n) {
      if (n > 1) State = start;
      chipUnderWay = true;
      run = n == 1 ? FirstChipRun() : NextChipRun(first, run);
      RunOneChip(plan, policy, run);
      chipUnderWay = false;
      if (n == 1) first = run;
      const bool ok = run.failure == ChipFailure::None;
      ok ? ++passed : ++failed;
      const ChipRecord& r = run.record;
      std::string result = ok ? "passed" : "failed";
      if (!ok && r.failedStep) result += std::string(" at ") + r.failedStep;
      if (!ok && !r.reason.empty()) result += ": " + r.reason;
      Report("chip " + std::to_string(n), result + " (" + Counts(passed, failed) + ")",
             ok ? LineColor::Green : LineColor::Red);
      if (!ok && policy.bell) RingBell();
      beyondTheChip = run.failure == ChipFailure::BeyondTheChip;
      if (beyondTheChip) break;
      if (policy.repeatCount != 0 && n == policy.repeatCount) break;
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
  } catch (const ExitRequest& end) {
    // A chip that a file error or a signal cut short did not pass.
    if (chipUnderWay) {
      ++failed;
      LogCutShort(plan, run, end);
    }
    SaySummary(passed, failed);
    throw;
  }
  SaySummary(passed, failed);
  ExitProgram(failed != 0 || beyondTheChip ? 1 : 0);
}

}  // namespace vemko
