/*
 * Forwards each file operation to the matching Linux call, and keeps the pointer through which
 * callers reach whichever implementation is installed. Results and errno pass through unchanged,
 * with no retry after EINTR and no loop after a short read or write, so callers handle both. Only
 * the calls that return a string do more, copying the result out of a C buffer.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace vemko {

int SystemFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}
ssize_t SystemFileSystem::Read(int fd, void* buf, size_t count) {
  return ::read(fd, buf, count);
}
ssize_t SystemFileSystem::Write(int fd, const void* buf, size_t count) {
  return ::write(fd, buf, count);
}
// On Linux the descriptor is gone even when close fails with EINTR; a retry could close one that
// another thread has just opened.
int SystemFileSystem::Close(int fd) {
  return ::close(fd);
}
int SystemFileSystem::Fstat(int fd, struct stat* st) {
  return ::fstat(fd, st);
}
int SystemFileSystem::Stat(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st);
}
int SystemFileSystem::Lstat(const std::string& path, struct stat* st) {
  return ::lstat(path.c_str(), st);
}
int SystemFileSystem::Readlink(const std::string& path, std::string* target) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) return -1;
  // readlink cuts a long target silently and adds no terminator, so a full buffer counts as cut:
  // with a PATH_MAX of 4096, 4095 bytes pass and 4096 fail.
  if (n >= static_cast<ssize_t>(sizeof buf)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  target->assign(buf, static_cast<size_t>(n));
  return 0;
}
int SystemFileSystem::Access(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS);
}
int SystemFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int SystemFileSystem::Unlink(const std::string& path) {
  return ::unlink(path.c_str());
}
int SystemFileSystem::LinkOpenFile(int fd, const std::string& path) {
  // AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH; the descriptor's /proc link needs nothing.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Without AT_SYMLINK_FOLLOW the link would be to the /proc entry itself, not the open file. An
  // existing path fails with EEXIST; unlike rename, linkat replaces nothing.
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}
int SystemFileSystem::Fsync(int fd) {
  return ::fsync(fd);
}
int SystemFileSystem::Fdatasync(int fd) {
  return ::fdatasync(fd);
}
int SystemFileSystem::Fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int SystemFileSystem::Ftruncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}
off_t SystemFileSystem::Lseek(int fd, off_t offset, int whence) {
  return ::lseek(fd, offset, whence);
}
int SystemFileSystem::Flock(int fd, int operation) {
  return ::flock(fd, operation);
}
int SystemFileSystem::Fcntl(int fd, int command, int arg) {
  return ::fcntl(fd, command, arg);
}
int SystemFileSystem::Mkdir(const std::string& path, mode_t mode) {
  return ::mkdir(path.c_str(), mode);
}
int SystemFileSystem::RealPath(const std::string& path, std::string* resolved) {
  // Given nullptr, realpath allocates the result, which is freed here after the copy; on failure
  // *resolved keeps its old value.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return -1;
  resolved->assign(r);
  std::free(r);
  return 0;
}

namespace {

SystemFileSystem systemFs;
FileSystem* current = &systemFs;

}  // namespace

FileSystem& Fs() {
  return *current;
}

// The pointer is borrowed, so fs must outlive its use here.
void SetFileSystem(FileSystem* fs) {
  current = fs ? fs : &systemFs;
}

}  // namespace vemko
