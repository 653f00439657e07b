/*
 * Turns a failure into an error number, the errno behind it and a finished message line, and
 * returns false so that a caller can return the call itself. The Fail taking only an errno passes
 * through the other, which escapes the path; Fatal ends the program with the stored number and
 * line.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error_line.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace vemko {

bool Fail(Error* err, int number, const std::string& what, const std::string& path,
          const std::string& cause, int causeErrno) {
  err->number = number;
  err->cause = causeErrno;
  err->line = "vemko: error " + std::to_string(number) + ": " + what + " '" + PrintableName(path) +
              "': " + cause;
  return false;
}

bool Fail(Error* err, int number, const std::string& what, const std::string& path,
          int causeErrno) {
  return Fail(err, number, what, path, std::strerror(causeErrno), causeErrno);
}

// The line is stored as it stands, with no prefix or escaping added.
bool FailWith(Error* err, std::string line, int causeErrno) {
  err->number = 1;
  err->cause = causeErrno;
  err->line = std::move(line);
  return false;
}

void Fatal(const Error& err) {
  FatalError(err.number, err.line);
}

int OpenErrorNumber(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      // A missing 'a/b' gives 2 when directory a exists and 3 when it does not.
      return DirectoryExists(DirectoryOf(path)) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return kDiskWriteError;
    case EIO:
      return kDiskReadError;
    default:
      return kAccessDenied;
  }
}

}  // namespace vemko
