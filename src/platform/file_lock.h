// Exclusive locks on files, held by an open descriptor for as long as a FileLock lives.
#pragma once
#include <memory>
#include <string>

#include "platform/failure.h"

namespace vemko {

class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// flock(2) exclusive on an open descriptor: at once (wait false: *busy set when another holder
// has it) or waiting for it. A signal during the wait is acted on. False with errno set.
bool LockDescriptor(int fd, bool wait, bool* busy);

// The name of the lock file beside path: path.lock, or where that would be too long a name, a
// short one of its own derived from path's.
std::string LockFileName(const std::string& path);

// Opens the lock file lockPath for reading only (flock needs no more, so that a lock file one user
// made serves every other who may read it), made with mode 0666 less the umask when missing,
// never through a symbolic link at its name. A signal that ends the program is acted on. -1 with
// errno on failure.
int OpenLockFile(const std::string& lockPath);

// The lock on the lock file beside path, its links resolved (or on the file itself where no lock
// file can be made), so that it outlives every replacement of path. False with *busy set when
// another holder has it, or with err when it cannot be taken at all ("vemko: cannot lock 'path':
// ...").
bool LockBeside(const std::string& path, std::unique_ptr<FileLock>* lock, bool* busy, Error* err);

}  // namespace vemko
