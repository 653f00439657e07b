// Signals end the program safely: the handler only sets a flag, and the next port access, wait
// or key read acts on it through CheckInterrupt.
#pragma once
#include <csignal>

namespace vemko {

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE; SIGHUP and SIGPIPE stay ignored when
// they were ignored at start.
void InstallSignalHandlers();

// The signal received, or 0.
int PendingSignal();

// Ends the program (exit code 128 + signal) when a signal has arrived.
void CheckInterrupt();

// For tests and for Ctrl+C read as a key in raw mode.
void RaiseInterrupt(int sig);
void ClearInterrupt();

}  // namespace vemko
