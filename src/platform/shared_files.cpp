#include "platform/shared_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/signals.h"

namespace vemko {

bool WaitForLockBeside(const std::string& path, std::unique_ptr<FileLock>* lock, Error* err) {
  // Every name of the file finds the same lock, and the lock's name is valid wherever path is.
  const std::string lockPath = LockFileName(CanonicalPath(path));
  int fd;
  do fd = Fs().Open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && RetryAfterSignal(errno));
  if (fd < 0) {
    const int e = errno;
    return Fail(err, OpenErrorNumber(e, lockPath), "cannot make the lock file", lockPath, e);
  }
  bool busy = false;
  if (!LockDescriptor(fd, true, &busy)) {
    const int e = errno;
    Fs().Close(fd);
    return Fail(err, kAccessDenied, "cannot lock", lockPath, e);
  }
  *lock = std::make_unique<FileLock>(fd);
  return true;
}

AppendFile::~AppendFile() {
  Close();
}

void AppendFile::Close() {
  if (fd_ >= 0) Fs().Close(fd_);
  fd_ = -1;
}

bool AppendFile::Open(const std::string& path, Error* err) {
  Close();
  int fd = OpenInterruptible(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) {
    const int e = errno;
    return Fail(err, OpenErrorNumber(e, path), "cannot open", path, e);
  }
  struct stat st;
  if (Fs().Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Fs().Close(fd);
    return Fail(err, kAccessDenied, "cannot append to", path, "not a regular file");
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool AppendFile::AppendLine(const std::string& line, Error* err) {
  if (fd_ < 0) return Fail(err, kFileNotOpen, "cannot write", path_, "not open");
  const std::string whole = line + "\n";
  bool busy = false;
  if (!LockDescriptor(fd_, true, &busy)) {
    const int e = errno;
    return Fail(err, kAccessDenied, "cannot lock", path_, e);
  }
  // A line that goes in short is taken out again, so that the next one starts on its own line;
  // the lock keeps every other writer off the end meanwhile.
  struct stat before;
  const bool sized = Fs().Fstat(fd_, &before) == 0;
  long n;
  do n = Fs().Write(fd_, whole.data(), whole.size());
  while (n < 0 && errno == EINTR);
  bool ok = n == static_cast<long>(whole.size());
  if (!ok) {
    const int e = errno;
    if (n < 0)
      Fail(err, kDiskWriteError, "cannot write", path_, e);
    else
      Fail(err, kDiskWriteError, "cannot write", path_,
           std::to_string(n) + " of " + std::to_string(whole.size()) + " bytes written");
    if (n > 0 && sized && Fs().Ftruncate(fd_, before.st_size) != 0) {
      // Nothing more to do: the error already fails the chip's record.
    }
  } else if (Fs().Fdatasync(fd_) != 0) {
    const int e = errno;
    ok = Fail(err, kDiskWriteError, "cannot write", path_, e);
  }
  Fs().Flock(fd_, LOCK_UN);
  return ok;
}

}  // namespace vemko
