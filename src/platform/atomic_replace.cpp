#include "platform/atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/error_line.h"
#include "platform/paths.h"

namespace vemko {

Replacement::~Replacement() {
  Drop();
}

Replacement::Replacement(Replacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      mode_(other.mode_) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    Drop();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, {});
    mode_ = other.mode_;
  }
  return *this;
}

void Replacement::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool BeginReplacement(const std::string& name, Replacement* r, Error* err) {
  const std::string path = FollowLinks(name);
  struct stat st;
  mode_t mode;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return Fail(err, kAccessDenied, "cannot create", name, std::strerror(EISDIR));
    // Renaming over a device or a pipe would put a plain file in its place.
    if (!S_ISREG(st.st_mode))
      return Fail(err, kAccessDenied, "cannot create", name, "not a regular file");
    // A file without write permission is read-only to us, also for root.
    if (!WritableMode(path, st))
      return Fail(err, kAccessDenied, "cannot create", name, std::strerror(EACCES));
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string dir = DirectoryOf(path);
  bool bare = path.find('/') == std::string::npos;
  std::string temp = (bare ? "" : dir + "/") + "." + BaseName(path) + ".vemko-XXXXXX";
  std::vector<char> tmpl(temp.begin(), temp.end());
  tmpl.push_back('\0');
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    int number = e == ENOENT ? kPathNotFound : OpenErrorNumber(e, path);
    if (e == EACCES || e == EPERM)
      return Fail(
          err, number, "cannot create", name,
          std::string(std::strerror(e)) + " (no file can be made in '" + PrintableName(dir) + "')",
          e);
    return Fail(err, number, "cannot create", name, e);
  }
  Replacement made;
  made.fd_ = fd;
  made.target_ = path;
  made.temp_ = tmpl.data();
  made.mode_ = mode;
  *r = std::move(made);
  return true;
}

bool CommitReplacement(Replacement* r, const std::string& name, Error* err) {
  int fd = std::exchange(r->fd_, -1);
  if (::fchmod(fd, r->mode_) != 0 || (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)) {
    int e = errno;
    ::close(fd);
    return Fail(err, kDiskWriteError, "cannot write", name, e);
  }
  if (::close(fd) != 0) return Fail(err, kDiskWriteError, "cannot write", name, errno);
  if (::rename(r->temp_.c_str(), r->target_.c_str()) != 0) {
    int e = errno;
    return Fail(err, e == EACCES || e == EPERM ? kAccessDenied : kDiskWriteError, "cannot write",
                name, e);
  }
  r->temp_.clear();
  return true;
}

}  // namespace vemko
