// An in-memory file system for the file services' tests: files, directories, links and pipes,
// and the failures a user meets (a directory the user may not write, a read-only file system, a
// full disk, reads that return less than asked, calls interrupted by a signal), set per test.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vemko::test {

class VirtualFileSystem : public FileSystem {
 public:
  // "." (the current directory) and "/" exist, empty and writable.
  VirtualFileSystem();
  // Puts the system's file system back if this one is still in use.
  ~VirtualFileSystem() override;
  VirtualFileSystem(const VirtualFileSystem&) = default;
  VirtualFileSystem& operator=(const VirtualFileSystem&) = default;

  void AddFile(const std::string& path, const std::string& data, mode_t mode = 0644);
  void AddDir(const std::string& path, mode_t mode = 0755);
  // A pipe with no process at its other end: opened for writing without waiting, ENXIO; opened
  // without O_NONBLOCK, the open would wait for ever and fails the test instead.
  void AddFifo(const std::string& path);
  void AddLink(const std::string& path, const std::string& target);
  // A directory's permissions: without 0200 no file can be made, renamed or removed in it.
  void SetMode(const std::string& path, mode_t mode);
  bool Exists(const std::string& path) const;
  std::string Contents(const std::string& path) const;
  // The names in a directory, sorted.
  std::vector<std::string> Names(const std::string& dir) const;
  // Descriptors still open.
  size_t OpenCount() const { return fds_.size(); }

  // The failures.
  bool readOnly = false;        // every change fails with EROFS
  size_t spaceLeft = SIZE_MAX;  // bytes the disk still takes; then ENOSPC
  size_t readChunk = 0;         // a read returns at most this many bytes (0: all there is)
  int interruptions = 0;        // the next this many opens, reads and writes fail with EINTR
  bool unnamedFiles = true;     // O_TMPFILE works
  std::map<std::string, int> openErrors;  // opening this name fails with this errno
  int fsyncError = 0;                     // fsync and fdatasync of a file fail with this errno
  int dirFsyncError = 0;                  // fsync of a directory fails with this errno
  int renameError = 0;

  // What was made durable: the syncs of files that succeeded, and the directories synced, in
  // order, by the names they were opened by.
  int fileSyncs = 0;
  std::vector<std::string> syncedDirs;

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

 private:
  struct Node {
    mode_t type = S_IFREG;
    mode_t mode = 0644;
    std::string data;  // a file's bytes, a link's target
    ino_t ino = 0;
    int lockedBy = -1;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    int flags = 0;
    size_t pos = 0;
    std::string path;  // as opened
  };
  static std::string Normal(const std::string& path);
  static std::string Parent(const std::string& path);
  std::shared_ptr<Node> Find(const std::string& path, bool follow, std::string* resolved = nullptr);
  std::shared_ptr<Node> Make(mode_t type, mode_t mode);
  // 0, or the errno that stops a new entry at path (its directory, its name's length).
  int CanAdd(const std::string& path);
  OpenFile* Fd(int fd);

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<int, OpenFile> fds_;
  // Far above the system's, so that a descriptor of this one never closes a real file.
  int nextFd_ = 1 << 20;
  ino_t nextIno_ = 1;
};

// The system's own file system with its writes through fn: real files on a disk that fills up,
// or a look at the process at each write.
class FilteredWrites : public SystemFileSystem {
 public:
  using WriteFn = ssize_t (*)(int fd, const void* buf, size_t count);
  explicit FilteredWrites(WriteFn fn) : fn_(fn) {}
  ~FilteredWrites() override {
    if (&Fs() == this) SetFileSystem(nullptr);
  }
  FilteredWrites(const FilteredWrites&) = delete;
  FilteredWrites& operator=(const FilteredWrites&) = delete;
  ssize_t Write(int fd, const void* buf, size_t count) override { return fn_(fd, buf, count); }

 private:
  WriteFn fn_;
};

}  // namespace vemko::test
