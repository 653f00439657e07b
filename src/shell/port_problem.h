// Telling the full-screen user about a port that cannot be used.
#pragma once

namespace vemko {

// Shows the port problems noted since the last call, each in a message box of its own (a long one
// in lines split at blanks, each fitting the box); nothing when there are none.
void ShowPortProblems();

// After a chip operation: when the bound port is not connected, its reason in a message box (the
// other noted problems first), so that every operation that failed for the port says why.
void ShowPortFailure();

}  // namespace vemko
