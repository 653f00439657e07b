// The one way a fallible call below the shell fails: it returns false and says why in *err, and
// its caller tells it, passes it up, or ends the program with it (Fatal).
#pragma once
#include <string>

namespace vemko {

// The error numbers of the messages and exit codes.
enum ErrorNumber : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

struct Error {
  int number = 0;    // the exit code when the program ends on it
  int cause = 0;     // the errno behind it, 0 when there is none
  std::string line;  // the whole message, "vemko: error 5: cannot create 'x': ..."
};

// Sets *err to "vemko: error N: what 'path': cause", the name escaped as every name from outside
// is, and returns false, so that a failing call ends with `return Fail(...)`.
bool Fail(Error* err, int number, const std::string& what, const std::string& path,
          const std::string& cause, int causeErrno = 0);
// The cause as strerror(causeErrno) says it.
bool Fail(Error* err, int number, const std::string& what, const std::string& path, int causeErrno);

// Sets *err to a message that names no file of the file services (the port, the terminal, the
// signals): number 1, the exit code such a failure ends the program with. Returns false.
bool FailWith(Error* err, std::string line, int causeErrno = 0);

// Ends the program with the error's number and message.
[[noreturn]] void Fatal(const Error& err);

// The error number for an errno value when opening path (2/3/4/5, 100, 101).
int OpenErrorNumber(int err, const std::string& path);

}  // namespace vemko
