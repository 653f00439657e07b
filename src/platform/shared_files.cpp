#include "platform/shared_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/error_line.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vemko {

bool WaitForLockBeside(const std::string& path, std::unique_ptr<FileLock>* lock, Error* err) {
  // Every name of the file finds the same lock, and the lock's name is valid wherever path is.
  const std::string lockPath = LockFileName(CanonicalPath(path));
  const int fd = OpenLockFile(lockPath);
  if (fd < 0) {
    const int e = errno;
    return Fail(err, OpenErrorNumber(e, lockPath), "cannot make the lock file", lockPath, e);
  }
  // Held from here, so that a signal that ends the wait closes the descriptor too.
  auto held = std::make_unique<FileLock>(fd);
  bool busy = false;
  if (!LockDescriptor(fd, true, &busy)) {
    const int e = errno;
    return Fail(err, kAccessDenied, "cannot lock", lockPath, e);
  }
  *lock = std::move(held);
  return true;
}

namespace {

// A log an earlier version made with no permissions at all: nobody but root could add to it.
bool LeftWithoutPermissions(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0;
}

bool RefuseWithoutPermissions(const std::string& path, Error* err) {
  return Fail(err, kAccessDenied, "cannot append to", path,
              "its permissions are 0000, so no other user can read it or add to it (chmod 644 '" +
                  PrintableName(path) + "')",
              EACCES);
}

}  // namespace

AppendFile::~AppendFile() {
  Close();
}

void AppendFile::Close() {
  if (fd_ >= 0) Fs().Close(fd_);
  if (readFd_ >= 0) Fs().Close(readFd_);
  fd_ = -1;
  readFd_ = -1;
}

bool AppendFile::Open(const std::string& path, Error* err) {
  Close();
  struct stat st;
  const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, "cannot append to", err);
  if (fd < 0) {
    if (err->cause == EACCES && Fs().Stat(path, &st) == 0 && LeftWithoutPermissions(st))
      return RefuseWithoutPermissions(path, err);
    return false;
  }
  // Root may open it all the same; the other users sharing it may not.
  if (Fs().Fstat(fd, &st) == 0 && LeftWithoutPermissions(st)) {
    Fs().Close(fd);
    return RefuseWithoutPermissions(path, err);
  }
  fd_ = fd;
  path_ = path;
  // A log one may append to but not read is still a log: its last line is then taken as whole.
  readFd_ = Fs().Open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  return true;
}

bool AppendFile::EndsWithLineBreak(off_t size) {
  char last = '\n';
  if (readFd_ < 0 || Fs().Lseek(readFd_, size - 1, SEEK_SET) != size - 1) return true;
  return Fs().Read(readFd_, &last, 1) != 1 || last == '\n';
}

bool AppendFile::AppendLine(const std::string& line, Error* err) {
  if (fd_ < 0) return Fail(err, kFileNotOpen, "cannot write", path_, "not open");
  bool busy = false;
  if (!LockDescriptor(fd_, true, &busy)) {
    const int e = errno;
    return Fail(err, kAccessDenied, "cannot lock", path_, e);
  }
  return WriteLocked(line, err);
}

bool AppendFile::AppendLineWithin(const std::string& line, int maxMs, bool* busy, Error* err) {
  *busy = false;
  if (fd_ < 0) return Fail(err, kFileNotOpen, "cannot write", path_, "not open");
  constexpr int kStepMs = 10;
  for (int waited = 0;; waited += kStepMs) {
    if (LockDescriptor(fd_, false, busy)) break;
    if (!*busy) {
      const int e = errno;
      return Fail(err, kAccessDenied, "cannot lock", path_, e);
    }
    if (waited >= maxMs)
      return Fail(err, kAccessDenied, "cannot lock", path_, "another writer holds it");
    // Slept through whatever signal comes: the program is ending by one already.
    struct timespec step = {0, kStepMs * 1000000L};
    while (::nanosleep(&step, &step) != 0 && errno == EINTR) {
    }
  }
  *busy = false;
  return WriteLocked(line, err);
}

bool AppendFile::WriteLocked(const std::string& line, Error* err) {
  // A line that goes in short is taken out again, so that the next one starts on its own line;
  // the lock keeps every other writer off the end meanwhile.
  struct stat before;
  const bool sized = Fs().Fstat(fd_, &before) == 0;
  std::string whole;
  // A last line left without its break (a writer killed before it took its short line out, an
  // editor's save) gets one, so that this line stands on its own.
  if (sized && before.st_size > 0 && !EndsWithLineBreak(before.st_size)) whole += '\n';
  whole += line;
  whole += '\n';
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
  } else if (Fs().Fdatasync(fd_) != 0) {
    const int e = errno;
    ok = Fail(err, kDiskWriteError, "cannot write", path_, e);
  }
  // What went in of a line that failed is taken out, so that the caller may say it is not in the
  // log.
  if (!ok && n > 0 && sized && Fs().Ftruncate(fd_, before.st_size) != 0) {
    // Nothing more to do: the error already fails the chip's record.
  }
  Fs().Flock(fd_, LOCK_UN);
  return ok;
}

}  // namespace vemko
