/*
 * Runs the chosen stages in order, from identification to the locks, and skips those after the
 * first failure. The first four stages report through ErrorFlag in the shared State, which
 * RunSequence tests after each while it counts StepsPassed; the lock stage is judged by
 * PortFailed. The outcome feeds the report and is kept for LastSequenceOutcome.
 */
#include "ops/sequence.h"

#include "link/sequences.h"
#include "ops/erase.h"
#include "ops/identification.h"
#include "ops/lock.h"
#include "ops/port_failure.h"
#include "ops/program.h"
#include "ops/report.h"
#include "ops/verify.h"
#include "platform/console.h"
#include "state/state.h"
#include "ui/message_box.h"

namespace vemko {

namespace {

SequenceOutcome lastOutcome;

}  // namespace

void RunSequence() {
  const uint16_t base = State.PortBase;
  const uint8_t* choice = State.SequenceOptions();
  // The flag is tested after each stage, so an error left from an earlier operation would stop the
  // run before the erase.
  State.ErrorFlag = 0;
  bool SequenceStopped = false;
  int StepsPassed = 0;
  State.ShowMessages = choice[6] ? 1 : 0;

  if (choice[0]) IdentifyWithMark();
  if (State.ErrorFlag) SequenceStopped = true;
  // A stage that was not chosen counts as passed: with only programming chosen, a failure there
  // leaves StepsPassed at 2.
  if (!SequenceStopped) StepsPassed = 1;

  // Every stage starts from a reset board with the address counter at 0, run or not.
  PowerUp(base);
  if (choice[1] && !SequenceStopped) EraseAndBlankCheck();
  if (State.ErrorFlag) SequenceStopped = true;

  PowerUp(base);
  if (!SequenceStopped) StepsPassed = 2;
  if (choice[2] && !SequenceStopped) ProgramMcu();
  if (State.ErrorFlag) SequenceStopped = true;
  if (!SequenceStopped) StepsPassed = 3;

  PowerUp(base);
  if (choice[3] && !SequenceStopped) VerifyMcu();
  if (State.ErrorFlag) SequenceStopped = true;
  if (!SequenceStopped) StepsPassed = 4;

  PowerUp(base);
  bool LockPassed = true;
  if (choice[4] && !SequenceStopped) {
    std::string message = WriteProtectionLocks();
    if (PortFailed()) {
      SequenceStopped = true;
      // StepsPassed stays 4 here, so LockPassed is what tells the report that the lock failed.
      LockPassed = false;
    } else if (!message.empty() && State.ShowMessages) {
      MessageBox(message);
    }
  }

  lastOutcome = SequenceOutcome{SequenceStopped, StepsPassed, LockPassed};
  if (!choice[5] && State.ErrorFlag) MessageBox("Programing error");
  if (choice[5]) ShowReport(BuildReport(choice, StepsPassed, LockPassed));
  if (choice[7]) State.QuitRequested = 1;
  State.ShowMessages = 1;
  // Whichever stages ran, the caller gets the whole screen as its window.
  SetWholeScreenWindow();
}

const SequenceOutcome& LastSequenceOutcome() {
  return lastOutcome;
}

}  // namespace vemko
