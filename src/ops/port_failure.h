// A chip operation on a port that is not connected, or that stopped answering during it, did
// nothing: what the board read back (FF, a "ready" status, 00 data) must not pass for a result.
#pragma once

namespace vemko {

// True, with ErrorFlag set, when the bound port is not connected. The operation then shows no
// result of its own: the face that ran it says why (the port's Problem()).
bool PortFailed();

}  // namespace vemko
