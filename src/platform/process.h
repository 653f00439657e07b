// The process: the command-line words, and the one path by which the program ends.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vemko {

// Thrown to end the program; main() catches it, ends safely, prints message (if any) on stderr
// and exits with code. Tests catch it to observe an exit without the process ending.
struct ExitRequest {
  int code;
  std::string message;
  int signal = 0;  // the signal that ended the program, or 0
};

[[noreturn]] void ExitProgram(int code);
[[noreturn]] void FatalError(int code, const std::string& message);
[[noreturn]] void ExitWithSignal(int sig);

// The words left after the host options; exePath is the program's own full path (word 0).
void SetArgs(const std::vector<std::string>& args, const std::string& exePath);
int ArgCount();
std::string ArgText(int i);

// The running program's full path, from /proc/self/exe.
std::string SelfExePath();

// The machine's host name, "" when the system gives none.
std::string HostName();

// Runs once on every end, before anything is printed: the board powered down, the port released,
// the terminal given back.
void RunSafeEnd();

// The one way out of the program: runs body and, however it ends (ExitProgram, a file error, a
// signal, an unexpected exception), runs the safe end before returning the exit code and the
// message still to be printed on stderr ("" for none).
struct ProgramEnd {
  int code = 0;
  std::string message;
  int signal = 0;  // the signal that ended the program, or 0
};
ProgramEnd RunToSafeEnd(const std::function<void()>& body);

}  // namespace vemko
