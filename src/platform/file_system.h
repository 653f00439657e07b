// The file system behind the file services, as a small interface, so that a test can put an
// in-memory one in its place and meet every failure (a read-only directory, a full disk, a read
// that returns less than asked, an interrupted call) as a user would.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace vemko {

// Each call as the system call of its name: -1 with errno set on failure. Names are as given
// (relative to the current directory or absolute); descriptors are the file system's own.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buf, size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buf, size_t count) = 0;
  virtual int Close(int fd) = 0;
  virtual int Fstat(int fd, struct stat* st) = 0;
  virtual int Stat(const std::string& path, struct stat* st) = 0;
  virtual int Lstat(const std::string& path, struct stat* st) = 0;
  // The link's contents in *target.
  virtual int Readlink(const std::string& path, std::string* target) = 0;
  // faccessat with AT_EACCESS: as the effective user, who opens the file.
  virtual int Access(const std::string& path, int mode) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // Gives a file opened with O_TMPFILE the name path (linkat through /proc/self/fd).
  virtual int LinkOpenFile(int fd, const std::string& path) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Fdatasync(int fd) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Ftruncate(int fd, off_t length) = 0;
  virtual off_t Lseek(int fd, off_t offset, int whence) = 0;
  virtual int Flock(int fd, int operation) = 0;
  // fcntl(2) with an int argument: F_GETFL and F_SETFL.
  virtual int Fcntl(int fd, int command, int arg) = 0;
  virtual int Mkdir(const std::string& path, mode_t mode) = 0;
  // realpath(3) of an existing name.
  virtual int RealPath(const std::string& path, std::string* resolved) = 0;
};

// The system's own calls.
class SystemFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buf, size_t count) override;
  ssize_t Write(int fd, const void* buf, size_t count) override;
  int Close(int fd) override;
  int Fstat(int fd, struct stat* st) override;
  int Stat(const std::string& path, struct stat* st) override;
  int Lstat(const std::string& path, struct stat* st) override;
  int Readlink(const std::string& path, std::string* target) override;
  int Access(const std::string& path, int mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int LinkOpenFile(int fd, const std::string& path) override;
  int Fsync(int fd) override;
  int Fdatasync(int fd) override;
  int Fchmod(int fd, mode_t mode) override;
  int Ftruncate(int fd, off_t length) override;
  off_t Lseek(int fd, off_t offset, int whence) override;
  int Flock(int fd, int operation) override;
  int Fcntl(int fd, int command, int arg) override;
  int Mkdir(const std::string& path, mode_t mode) override;
  int RealPath(const std::string& path, std::string* resolved) override;
};

// The file system the file services use: the system's unless a test has set another.
FileSystem& Fs();
// Test seam: nullptr puts the system's back.
void SetFileSystem(FileSystem* fs);

}  // namespace vemko
