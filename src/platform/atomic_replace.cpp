#include "platform/atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/error_line.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace vemko {

namespace {

// A temporary file's own name beside target: short whatever the length of target's, so that a
// name the system allows never becomes one too long.
std::string TemporaryName(const std::string& target) {
  static std::minstd_rand pick(std::random_device{}());
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".vemko-";
  for (int i = 0; i < 6; ++i) name += kChars[pick() % (sizeof kChars - 1)];
  return BesideName(target, name);
}

constexpr int kNameTries = 100;

// A new file under a name of its own, never one already there (or a link planted at it).
int CreateNamed(const std::string& target, std::string* temp) {
  for (int i = 0; i < kNameTries; ++i) {
    *temp = TemporaryName(target);
    int fd = Fs().Open(*temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  temp->clear();
  return -1;
}

// Gives an unnamed file a name of its own, just before it is renamed over its target.
bool LinkNamed(int fd, const std::string& target, std::string* temp) {
  for (int i = 0; i < kNameTries; ++i) {
    *temp = TemporaryName(target);
    if (Fs().LinkOpenFile(fd, *temp) == 0) return true;
    if (errno != EEXIST) break;
  }
  temp->clear();
  return false;
}

// An unnamed file in dir where the file system has them (O_TMPFILE): a kill -9 then leaves
// nothing behind. Elsewhere one under a name of its own.
int CreateTemporary(const std::string& target, std::string* temp, bool* unnamed) {
  *unnamed = false;
#ifdef O_TMPFILE
  int fd = Fs().Open(DirectoryOf(target), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    *unnamed = true;
    return fd;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  return CreateNamed(target, temp);
}

// File systems that cannot make a file or a directory durable on request (CIFS, a read-only
// mount) say so with these; the call then has nothing to do, and that is no failure.
bool CannotSync(int e) {
  return e == EINVAL || e == ENOTSUP || e == EROFS;
}

// A rename is on the disk only once its directory is: after a power cut the old file could come
// back, and with it a serial number already given.
bool SyncDirectoryOf(const std::string& target, const std::string& name, Error* err) {
  const std::string dir = DirectoryOf(target);
  int fd = Fs().Open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  int e = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (Fs().Fsync(fd) != 0) e = errno;
    Fs().Close(fd);
  }
  // A directory the user may rename in but not read cannot be opened to be synced.
  if (e == 0 || CannotSync(e) || e == EACCES) return true;
  return Fail(
      err, kDiskWriteError, "cannot write", name,
      std::string(std::strerror(e)) + " (syncing its directory '" + PrintableName(dir) + "')", e);
}

}  // namespace

Replacement::~Replacement() {
  Drop();
}

Replacement::Replacement(Replacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      mode_(other.mode_),
      unnamed_(other.unnamed_) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    Drop();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, {});
    mode_ = other.mode_;
    unnamed_ = other.unnamed_;
  }
  return *this;
}

void Replacement::Drop() {
  if (fd_ >= 0) Fs().Close(fd_);
  fd_ = -1;
  if (!temp_.empty()) Fs().Unlink(temp_);
  temp_.clear();
}

bool BeginReplacement(const std::string& name, Replacement* r, Error* err) {
  const std::string path = FollowLinks(name);
  struct stat st;
  mode_t mode;
  if (Fs().Stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return Fail(err, kAccessDenied, "cannot create", name, std::strerror(EISDIR));
    // Renaming over a device or a pipe would put a plain file in its place.
    if (!S_ISREG(st.st_mode))
      return Fail(err, kAccessDenied, "cannot create", name, "not a regular file");
    // A file without write permission is read-only to us, also for root.
    if (!WritableMode(path, st)) {
      const int e = (st.st_mode & 0222) != 0 && errno == EROFS ? EROFS : EACCES;
      return Fail(err, kAccessDenied, "cannot create", name, std::strerror(e));
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    // A name the system refuses (too long, a file as a directory) is refused before anything is
    // made for it.
    int e = errno;
    return Fail(err, OpenErrorNumber(e, path), "cannot create", name, std::strerror(e));
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  Replacement made;
  made.fd_ = CreateTemporary(path, &made.temp_, &made.unnamed_);
  if (made.fd_ < 0) {
    int e = errno;
    int number = e == ENOENT ? kPathNotFound : OpenErrorNumber(e, path);
    if (e == EACCES || e == EPERM)
      return Fail(err, number, "cannot create", name,
                  std::string(std::strerror(e)) + " (no file can be made in '" +
                      PrintableName(DirectoryOf(path)) + "')",
                  e);
    return Fail(err, number, "cannot create", name, e);
  }
  made.target_ = path;
  made.mode_ = mode;
  *r = std::move(made);
  return true;
}

bool CommitReplacement(Replacement* r, const std::string& name, Error* err) {
  int fd = r->fd_;
  if (Fs().Fchmod(fd, r->mode_) != 0 || (Fs().Fsync(fd) != 0 && !CannotSync(errno)))
    return Fail(err, kDiskWriteError, "cannot write", name, errno);
  if (r->unnamed_ && !LinkNamed(fd, r->target_, &r->temp_)) {
    int e = errno;
    return Fail(err, OpenErrorNumber(e, r->target_), "cannot write", name, e);
  }
  r->fd_ = -1;
  if (Fs().Close(fd) != 0) return Fail(err, kDiskWriteError, "cannot write", name, errno);
  if (Fs().Rename(r->temp_, r->target_) != 0) {
    int e = errno;
    return Fail(err, e == EACCES || e == EPERM ? kAccessDenied : kDiskWriteError, "cannot write",
                name, e);
  }
  r->temp_.clear();
  return SyncDirectoryOf(r->target_, name, err);
}

}  // namespace vemko
