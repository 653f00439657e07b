// The guardian: a small process that powers the board down when the program ends without its safe
// end (kill -9, an out-of-memory kill, a crash the handler could not finish). It is forked when a
// port is bound and shares the port's open device, its I/O permission or the simulated board's
// shared lines. It runs in a session of its own (a Ctrl+C or a kill of the program's process group
// reaches only the program), ignores the terminal's signals, holds no terminal and reads no input:
// it waits on a socket for the word that the work is done, and when the socket closes without it,
// the program has gone, so it writes the safe state, lets the port go and ends.
#pragma once
#include <sys/types.h>

namespace vemko {

class PortBackend;

// Whether binding a port starts a guardian: on for the program, off in tests unless one asks.
void SetGuardianEnabled(bool on);

// Starts the guardian of port (a running one is dismissed first). False when none could be
// started; the problem is then noted once as the port problem.
bool StartGuardian(PortBackend& port);

// The work is done: the guardian leaves the port alone and ends, and is reaped. Idempotent.
void DismissGuardian();

// The running guardian's process, or -1.
pid_t GuardianPid();

}  // namespace vemko
