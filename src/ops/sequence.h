// The programming sequence (F5) and its report.
#pragma once
namespace vemko {

void RunSequence();

// How far the last run got: whether it stopped at a failure, the stages passed (0 to 4:
// identification, erasure, programming, verification), and whether the lock stage, when it ran,
// reached the chip.
struct SequenceOutcome {
  bool SequenceStopped = false;
  int StepsPassed = 0;
  bool LockPassed = true;
};
const SequenceOutcome& LastSequenceOutcome();

}  // namespace vemko
