#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/error_line.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vemko {

namespace {

WriteSyscall writeSyscall = nullptr;

long DoWrite(int fd, const void* buf, unsigned long count) {
  if (writeSyscall) return writeSyscall(fd, buf, count);
  return ::write(fd, buf, count);
}

constexpr size_t kReadBufferSize = 64 * 1024;

[[noreturn]] void Fail(int number, const char* what, const std::string& path,
                       const std::string& cause) {
  FatalError(number, "vemko: error " + std::to_string(number) + ": " + what + " '" +
                         PrintableName(path) + "': " + cause);
}

[[noreturn]] void Fail(int number, const char* what, const std::string& path, int err) {
  Fail(number, what, path, std::string(std::strerror(err)));
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool DirectoryExists(const std::string& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file a save replaces: a symbolic link is followed, so that the file it names gets the new
// contents and the link stays. A link that names nothing yet gives the name it points to.
std::string FollowLinks(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return p;
    std::string link(buf, static_cast<size_t>(n));
    p = link[0] == '/' ? link : DirectoryOf(p) + "/" + link;
  }
  return p;
}

// As the effective user, who opens the file.
bool WritableMode(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

bool RegularFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileWritable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && WritableMode(path, st);
}

struct FileImpl {
  int fd = -1;
  int recordSize = 1;
  bool writing = false;
  std::string path;    // as the user named it, for messages
  std::string target;  // what a finished write replaces (the path with its links followed)
  std::string tempPath;
  mode_t mode = 0;
  std::vector<char> buffer;
  size_t bufferPos = 0;
  size_t bufferLen = 0;
  bool atEnd = false;
  // Written over its own bytes, with the signals that end the program held meanwhile.
  bool inPlace = false;
  sigset_t heldFrom;

  ~FileImpl() {
    if (fd >= 0) ::close(fd);
    if (writing && !tempPath.empty()) ::unlink(tempPath.c_str());
    if (inPlace) ::sigprocmask(SIG_SETMASK, &heldFrom, nullptr);
  }
};

File::File() = default;
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
bool File::IsOpen() const {
  return impl_ && impl_->fd >= 0;
}

void SetWriteSyscall(WriteSyscall fn) {
  writeSyscall = fn;
}

int OpenErrorNumber(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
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

int OpenInterruptible(const std::string& path, int flags) {
  int fd;
  do {
    CheckInterrupt();
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && RetryAfterSignal(errno));
  return fd;
}

namespace {

// Opened for reading only, a directory opens; it is no file to read.
void RefuseDirectory(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail(kAccessDenied, "cannot open", path, EISDIR);
  }
}

std::unique_ptr<FileImpl> OpenExisting(const std::string& path, int recordSize, int flags) {
  int fd = OpenInterruptible(path, flags);
  if (fd < 0) {
    int err = errno;
    Fail(OpenErrorNumber(err, path), "cannot open", path, err);
  }
  RefuseDirectory(fd, path);
  auto impl = std::make_unique<FileImpl>();
  impl->fd = fd;
  impl->recordSize = recordSize > 0 ? recordSize : 1;
  impl->path = path;
  return impl;
}

}  // namespace

File OpenReadOnly(const std::string& path, int recordSize) {
  File f;
  f.impl_ = OpenExisting(path, recordSize, O_RDONLY);
  return f;
}

namespace {

// Where no temporary file can be made beside it (a directory the user may not write), an
// existing file the user may write is written over in place: its bytes from the start, its new
// length only once they are all written. Nothing may stop that halfway, so the signals wait.
std::unique_ptr<FileImpl> OpenInPlace(const std::string& name, const std::string& path,
                                      int recordSize, int tempErr) {
  sigset_t all, old;
  ::sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    ::sigdelset(&all, sig);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    Fail(OpenErrorNumber(err, path), "cannot create", name,
         std::string("no temporary file beside it (") + std::strerror(tempErr) +
             "), nor writing it in place (" + std::strerror(err) + ")");
  }
  auto impl = std::make_unique<FileImpl>();
  impl->fd = fd;
  impl->recordSize = recordSize > 0 ? recordSize : 1;
  impl->writing = true;
  impl->path = name;
  impl->target = path;
  impl->inPlace = true;
  impl->heldFrom = old;
  return impl;
}

// Cuts the file to what was written and makes it durable; the signals are let go after.
void CloseInPlace(FileImpl& f, int fd) {
  off_t length = ::lseek(fd, 0, SEEK_CUR);
  if (length < 0 || ::ftruncate(fd, length) != 0 ||
      (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)) {
    int err = errno;
    ::close(fd);
    Fail(kDiskWriteError, "cannot write in place", f.path, err);
  }
  if (::close(fd) != 0) Fail(kDiskWriteError, "cannot write in place", f.path, errno);
}

}  // namespace

File OpenForWrite(const std::string& name, int recordSize) {
  const std::string path = FollowLinks(name);
  struct stat st;
  mode_t mode;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(kAccessDenied, "cannot create", name, EISDIR);
    // Renaming over a device or a pipe would put a plain file in its place.
    if (!S_ISREG(st.st_mode)) Fail(kAccessDenied, "cannot create", name, "not a regular file");
    // A file without write permission is read-only to us, also for root.
    if (!WritableMode(path, st)) Fail(kAccessDenied, "cannot create", name, EACCES);
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string dir = DirectoryOf(path);
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp =
      (dir == "." && slash == std::string::npos ? "" : dir + "/") + "." + base + ".vemko-XXXXXX";
  std::vector<char> tmpl(temp.begin(), temp.end());
  tmpl.push_back('\0');
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    bool denied = err == EACCES || err == EPERM;
    if (denied && RegularFileExists(path)) {
      File f;
      f.impl_ = OpenInPlace(name, path, recordSize, err);
      return f;
    }
    int number = OpenErrorNumber(err, path);
    if (err == ENOENT) number = kPathNotFound;
    if (denied)
      Fail(number, "cannot create", name,
           std::string(std::strerror(err)) + " (no file can be made in '" + dir + "')");
    Fail(number, "cannot create", name, err);
  }
  File f;
  f.impl_ = std::make_unique<FileImpl>();
  f.impl_->fd = fd;
  f.impl_->recordSize = recordSize > 0 ? recordSize : 1;
  f.impl_->writing = true;
  f.impl_->path = name;
  f.impl_->target = path;
  f.impl_->tempPath = tmpl.data();
  f.impl_->mode = mode;
  return f;
}

static FileImpl& Open(File& file) {
  if (!file.IsOpen()) FatalError(kFileNotOpen, "vemko: error 103: file not open");
  return *file.impl();
}

int ReadRecords(File& file, void* dest, int count) {
  FileImpl& f = Open(file);
  if (count <= 0) return 0;
  size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recordSize);
  char* out = static_cast<char*>(dest);
  size_t got = 0;
  while (got < want) {
    if (f.bufferPos == f.bufferLen) {
      if (f.atEnd) break;
      if (f.buffer.empty()) f.buffer.resize(kReadBufferSize);
      CheckInterrupt();
      ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
      if (n < 0) {
        if (RetryAfterSignal(errno)) continue;
        Fail(kDiskReadError, "cannot read", f.path, errno);
      }
      if (n == 0) {
        f.atEnd = true;
        break;
      }
      f.bufferPos = 0;
      f.bufferLen = static_cast<size_t>(n);
    }
    size_t take = std::min(want - got, f.bufferLen - f.bufferPos);
    std::memcpy(out + got, f.buffer.data() + f.bufferPos, take);
    f.bufferPos += take;
    got += take;
  }
  // A partial last record is transferred but not counted.
  return static_cast<int>(got / static_cast<size_t>(f.recordSize));
}

int WriteRecords(File& file, const void* src, int count) {
  FileImpl& f = Open(file);
  if (count <= 0) return 0;
  size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recordSize);
  const char* in = static_cast<const char*>(src);
  size_t done = 0;
  while (done < want) {
    long n = DoWrite(f.fd, in + done, want - done);
    if (n < 0 && RetryAfterSignal(errno)) continue;
    if (n <= 0)
      Fail(kDiskWriteError, f.inPlace ? "cannot write in place" : "cannot write", f.path,
           n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  return count;
}

uint64_t FileLength(File& file) {
  FileImpl& f = Open(file);
  struct stat st;
  if (::fstat(f.fd, &st) != 0) Fail(kDiskReadError, "cannot read", f.path, errno);
  if (!S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size) / static_cast<uint64_t>(f.recordSize);
}

void CloseFile(File& file) {
  FileImpl& f = Open(file);
  int fd = f.fd;
  f.fd = -1;
  if (!f.writing) {
    ::close(fd);
    file.impl_.reset();
    return;
  }
  if (f.inPlace) {
    CloseInPlace(f, fd);
    file.impl_.reset();
    return;
  }
  if (::fchmod(fd, f.mode) != 0 || (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)) {
    int err = errno;
    ::close(fd);
    Fail(kDiskWriteError, "cannot write", f.path, err);
  }
  if (::close(fd) != 0) Fail(kDiskWriteError, "cannot write", f.path, errno);
  if (::rename(f.tempPath.c_str(), f.target.c_str()) != 0) {
    int err = errno;
    Fail(err == EACCES || err == EPERM ? kAccessDenied : kDiskWriteError, "cannot write", f.path,
         err);
  }
  f.tempPath.clear();
  file.impl_.reset();
}

bool WriteWholeFile(const std::string& name, const std::string& data, std::string& error) {
  try {
    File f = OpenForWrite(name, 1);
    WriteRecords(f, data.data(), static_cast<int>(data.size()));
    CloseFile(f);
    return true;
  } catch (const ExitRequest& e) {
    // A signal's end goes on; a file error becomes the caller's to tell.
    if (e.code >= 128) throw;
    error = e.message;
    return false;
  }
}

std::string NotReplaceableReason(const std::string& name) {
  struct stat st;
  if (::stat(FollowLinks(name).c_str(), &st) != 0) return "";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return "";
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FileLock> LockBeside(const std::string& path, bool& busy, std::string& error) {
  busy = false;
  const std::string target = FollowLinks(path);
  int fd = ::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  // A directory that takes no new file: the file itself, which is then written in place.
  if (fd < 0) fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot lock '" + PrintableName(path) + "': " + std::strerror(errno);
    return nullptr;
  }
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    int err = errno;
    ::close(fd);
    busy = err == EWOULDBLOCK;
    error = "cannot lock '" + PrintableName(path) + "': " + std::strerror(err);
    return nullptr;
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace vemko
