// The guardian: a small process that powers the board down when the program ends without its safe
// end (kill -9, an out-of-memory kill, a crash the handler could not finish). It is forked when a
// port is bound and shares the port's open device, its I/O permission or the simulated board's
// shared lines. It runs in a session of its own (a Ctrl+C or a kill of the program's process group
// reaches only the program), ignores the terminal's signals, holds no terminal and reads no input:
// it waits on a socket for the word that the work is done, and when the socket closes without it,
// the program has gone, so it writes the safe state, lets the port go and ends.
//
// While the board is powered it also looks at the program's state every few milliseconds: a
// program stopped there (and making no access from one look to the next) (SIGSTOP, a debugger)
// would hold the board powered, 12 V perhaps, for as long as it stays stopped. It then notes in
// memory shared with the program that it took the board down, and writes the safe state; the port
// layer reads that note before every access.
#pragma once
#include <sys/types.h>

#include <cstdint>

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

// Whether the board is powered (control bit 1 as last written): the guardian watches for a stop
// of the program only meanwhile. Called before the write that powers the board and after the one
// that powers it down.
void NoteBoardPoweredForGuardian(bool powered);

// The guardian found the program stopped with the board powered and powered it down; control is
// then the value it wrote. Stays so until ForgetGuardianTakeDown.
bool GuardianTookBoardDown(uint8_t* control = nullptr);
// At every port access: the guardian tells a program that is moving from one that is stopped.
void NoteAccessForGuardian();
// A continue noted while the board is powered may end a stop: without a guardian it is taken for
// one; with one, only once a look found the program stopped with the board powered, as a SIGCONT
// also comes to a program that was never stopped (a shell's fg of a job running in the background).
bool ContinueMayEndAStop();
void ForgetGuardianTakeDown();

}  // namespace vemko
