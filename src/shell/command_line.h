// The command-line words after the banner: file names, display options, batch sequences and the
// usage text.
#pragma once
#include <string>

namespace vemko {

// Whether the words reach the port: false when the walk ends at the usage text or at a notice of
// a missing file name before any chip letter, so that those runs leave the port alone.
bool WordsReachThePort();
// Works through the words in order. A batch step that fails (ErrorFlag set, a port that is not
// connected, an image that L refused or had no name for) ends the run there with exit code 1.
void WalkArguments();
// The same walk for one chip of a run: false, after "Batch stopped: a step failed" where words
// or letters were left, when a step failed.
bool WalkChipWords();
// The letters of every -P word in order, upper-cased, with a '+' for each word that begins
// with one: what the words will do, for the checks made before any of it runs.
std::string SequenceLetters();
// Runs one letter of a -P word; false when its step failed.
bool RunSequenceLetter(char letter);
// A batch run stopped at a failed step: "Batch stopped: a step failed" when letters or words were
// left.
void SayBatchStopped(bool moreToDo);
[[noreturn]] void ShowUsage();

}  // namespace vemko
