// What the kernel says of a process or a thread in its status file under /proc: the signals it
// catches, blocks or has pending, as tests of the program's signal handling read them from outside.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vemko::test {

// The signal set field ("SigBlk", "SigCgt", ...) of a status file (/proc/PID/status, or a
// thread's /proc/PID/task/TID/status); none when it cannot be read.
std::optional<uint64_t> SignalSetOf(const std::string& statusFile, const std::string& field);
// The same of a process: /proc/PID/status.
std::optional<uint64_t> SignalSetOf(int pid, const std::string& field);

// sig is in the set (false when there is none).
bool InSignalSet(const std::optional<uint64_t>& set, int sig);

// The program pid holds the terminal's stops (SIGTTOU) blocked, as it does while RST/VPP is up:
// the board is powered. A test that means to reach the program in an operation waits for it, as
// the line that announces the operation comes before the board is powered for it.
bool HoldsTerminalStops(int pid);

// The state letter (R, S, T, t, Z, ...) of a stat file under /proc (/proc/PID/stat, or a thread's
// /proc/PID/task/TID/stat); 0 when it cannot be read, as for a process that has gone.
char StateIn(const std::string& statFile);
// The same of a process: /proc/PID/stat.
char StateOf(int pid);

}  // namespace vemko::test
