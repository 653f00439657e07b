// Telling the full-screen user about a port that cannot be used.
#pragma once

namespace vemko {

// Shows the port problems noted since the last call, each in message boxes of its own (a long
// one split at blanks into pieces that fit a box); nothing when there are none.
void ShowPortProblems();

}  // namespace vemko
