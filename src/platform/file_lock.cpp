#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_line.h"
#include "platform/paths.h"
#include "platform/signals.h"

namespace vemko {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool LockDescriptor(int fd, bool wait, bool* busy) {
  *busy = false;
  int r;
  do {
    if (wait) CheckInterrupt();
    r = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (r != 0 && (wait ? RetryAfterSignal(errno) : errno == EINTR));
  if (r == 0) return true;
  *busy = errno == EWOULDBLOCK;
  return false;
}

namespace {

bool CannotLock(Error* err, const std::string& path, int cause) {
  err->number = kAccessDenied;
  err->cause = cause;
  err->line = "vemko: cannot lock '" + PrintableName(path) + "': " + std::strerror(cause);
  return false;
}

}  // namespace

bool LockBeside(const std::string& path, std::unique_ptr<FileLock>* lock, bool* busy, Error* err) {
  *busy = false;
  const std::string target = FollowLinks(path);
  int fd = ::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  // A directory that takes no new file: the file itself, which is then written in place.
  if (fd < 0) fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotLock(err, path, errno);
  if (!LockDescriptor(fd, false, busy)) {
    int e = errno;
    ::close(fd);
    return CannotLock(err, path, e);
  }
  *lock = std::make_unique<FileLock>(fd);
  return true;
}

}  // namespace vemko
