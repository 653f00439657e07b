// The programming sequence (F5) and its report.
#pragma once
namespace vemko {

void RunSequence();

// How far the last run got: whether it stopped at a failure, and the stages passed (0 to 4:
// identification, erasure, programming, verification).
struct SequenceOutcome {
  bool SequenceStopped = false;
  int StepsPassed = 0;
};
const SequenceOutcome& LastSequenceOutcome();

}  // namespace vemko
