#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/error_line.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/signals.h"

namespace vemko {

FileLock::~FileLock() {
  if (fd_ >= 0) Fs().Close(fd_);
}

bool LockDescriptor(int fd, bool wait, bool* busy) {
  *busy = false;
  int r;
  do {
    if (wait) CheckInterrupt();
    r = Fs().Flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (r != 0 && (wait ? RetryAfterSignal(errno) : errno == EINTR));
  if (r == 0) return true;
  *busy = errno == EWOULDBLOCK;
  return false;
}

std::string LockFileName(const std::string& path) {
  const std::string base = BaseName(path);
  constexpr size_t kNameMax = 255;
  if (base.size() + 5 <= kNameMax) return BesideName(path, base + ".lock");
  // A name too long for the suffix: one of its own, derived from the name it guards.
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : base) hash = (hash ^ c) * 1099511628211ull;
  char own[40];
  std::snprintf(own, sizeof own, ".vemko-%016llx.lock", static_cast<unsigned long long>(hash));
  return BesideName(path, own);
}

int OpenLockFile(const std::string& lockPath) {
  int fd;
  do fd = Fs().Open(lockPath, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  while (fd < 0 && RetryAfterSignal(errno));
  return fd;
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
  // Every name of the file finds the same lock.
  const std::string target = CanonicalPath(path);
  int fd = OpenLockFile(LockFileName(target));
  // A directory that takes no new file: the file itself, which is then written in place.
  if (fd < 0) {
    const int lockCause = errno;
    fd = Fs().Open(target, O_RDONLY | O_CLOEXEC, 0);
    // A file yet to be made could not be made there either: the lock file says why.
    if (fd < 0) return CannotLock(err, path, errno == ENOENT ? lockCause : errno);
  }
  if (!LockDescriptor(fd, false, busy)) {
    int e = errno;
    Fs().Close(fd);
    return CannotLock(err, path, e);
  }
  *lock = std::make_unique<FileLock>(fd);
  return true;
}

}  // namespace vemko
