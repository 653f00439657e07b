// The command-line words after the banner: file names, display options, batch sequences and the
// usage text.
#pragma once
#include <string>

namespace vemko {

void WalkArguments();
void RunSequenceLetter(char letter);
[[noreturn]] void ShowUsage();

// True once a batch chip operation has run; a batch run then reports a failure by its exit code.
extern bool BatchChipWork;

}  // namespace vemko
