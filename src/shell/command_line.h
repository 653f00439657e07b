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
// Runs one letter of a -P word; false when its step failed.
bool RunSequenceLetter(char letter);
// Ends a batch run at a failed step, with "Batch stopped: a step failed" when letters or words
// were left.
[[noreturn]] void StopBatch(bool moreToDo);
[[noreturn]] void ShowUsage();

}  // namespace vemko
