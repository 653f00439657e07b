// Telling the full-screen user about a port that cannot be used.
#pragma once

namespace vemko {

// Shows the port problems noted since the last call, each in message boxes of its own (a long
// one split at blanks into pieces that fit a box); nothing when there are none.
void ShowPortProblems();

// After a chip operation: when the bound port is not connected, its reason in message boxes (the
// other noted problems first), so that every operation that failed for the port says why.
void ShowPortFailure();

}  // namespace vemko
