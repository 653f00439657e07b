// The three standard descriptors, made sure of before the program opens any file.
#pragma once

namespace vemko {

// A closed descriptor 0, 1 or 2 is opened on /dev/null, so that no file the program opens takes
// its number (the banner must not land in the trace). 1 and 2 are opened for reading only and 0
// for writing only: output to a descriptor the caller closed still fails as a write error, and
// input from one still fails as a read error.
void OpenClosedStandardFds();

}  // namespace vemko
