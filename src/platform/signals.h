// Signals end the program safely: the handler only sets a flag, and the next port access, wait
// or key read acts on it through CheckInterrupt. A crash cannot wait for that: its handler puts
// the port in its safe state at once and lets the crash go on.
#pragma once
#include <csignal>
#include <string>

#include "platform/failure.h"

namespace vemko {

// Catches every signal whose default action ends the process, so that it ends through the safe
// end instead: SIGINT, SIGTERM and SIGQUIT always, the others (SIGHUP, SIGPIPE, SIGALRM, the user
// and timer signals, SIGXCPU, the real-time signals, ...) unless they were ignored at start.
// SIGXFSZ is ignored, so that a write past the file-size limit fails as a write error. SIGCONT is
// noted (TakeContinue).
// False, with what failed in error, when a handler could not be set: the program cannot then keep
// its promise to power the board down however it ends, and does not start.
bool InstallSignalHandlers(Error* err);

// The signals InstallSignalHandlers catches, added to set (to block them around a wait).
void AddEndingSignals(sigset_t& set);

// Every signal but those of a crash, added to set: what a thread that leaves signals to the
// program's own, or a stretch that must not be cut short, holds blocked, so that a crash there
// still reaches the crash handler.
void AddAsynchronousSignals(sigset_t& set);

// For a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): a handler on its own
// stack writes the port's safe state once, with async-signal-safe calls only, then the signal takes
// its default action (core dump and status kept; a fault the kernel sent comes again at its own
// address). False, with what failed in error, as for InstallSignalHandlers.
bool InstallCrashHandlers(Error* err);

// The system calls that set signals up, so that tests can make them fail.
struct SignalCalls {
  int (*action)(int sig, const struct sigaction* act, struct sigaction* old);
  int (*mask)(int how, const sigset_t* set, sigset_t* old);
  int (*altStack)(const stack_t* ss, stack_t* old);
};
void SetSignalCalls(const SignalCalls* calls);  // nullptr: the system's

// Ctrl+Z (SIGTSTP) that arrives while the board is powered waits until it is powered down: the
// next check with the board down stops the program (the terminal given back first, the screen
// drawn again when it goes on). SIGTTIN and SIGTTOU are held blocked while the board is powered,
// so that a write from the background goes through instead of stopping the program.
bool StopPending();
void SetTerminalStopsHeld(bool held);

// A SIGCONT has arrived since the last call: the program was stopped, perhaps with the board
// powered (the port layer decides). Async-signal-safe flag, cleared by the call.
bool TakeContinue();
// For tests: as if SIGCONT had arrived.
void RaiseContinue();

// The signal received, or 0.
int PendingSignal();

// Ends the program (exit code 128 + signal) when a signal has arrived; stops it when Ctrl+Z has
// arrived and the board is powered down.
void CheckInterrupt();

// For a system call that failed with err: true when a signal interrupted it and it is to be made
// again. A signal that ends the program is acted on first (CheckInterrupt), so that a read or open
// of a pipe that never answers still ends on Ctrl+C.
bool RetryAfterSignal(int err);

// For tests and for Ctrl+C read as a key in raw mode.
void RaiseInterrupt(int sig);
void ClearInterrupt();

// "SIGTERM", "SIGRTMIN+3"; "signal N" for one without a name here.
std::string SignalName(int sig);

// After the safe end: the signal's default action back and the signal raised again, so that the
// caller sees a process ended by it. Returns only if that did not end the process.
void ReRaiseSignal(int sig);

}  // namespace vemko
