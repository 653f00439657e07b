// Files that several programs use at once, one program per board: a log every one of them adds
// lines to, and a file of the next number that only one of them at a time may read and replace.
#pragma once
#include <memory>
#include <string>

#include "platform/failure.h"
#include "platform/file_lock.h"

namespace vemko {

// Waits for the exclusive lock on the lock file beside path (path.lock, LockFileName), made when
// missing and never replaced, for the file path's links lead to:
// a lock on path itself would be lost when path is renamed over, and a program that waited for
// it would read the old file. A signal that ends the program ends the wait. False with err when
// the lock file cannot be made or locked.
bool WaitForLockBeside(const std::string& path, std::unique_ptr<FileLock>* lock, Error* err);

// A file opened once for appending (O_APPEND, made when missing): each line goes in whole with
// one write under an exclusive lock on the file, and is on the disk before AppendLine returns,
// so that programs sharing it never tear or lose one another's lines.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // False with err when the file cannot be opened for appending (or is not a regular file).
  bool Open(const std::string& path, Error* err);
  bool IsOpen() const { return fd_ >= 0; }
  // line gets its line break here; false with err when it could not be written whole, and then
  // nothing of it stays in the file.
  bool AppendLine(const std::string& line, Error* err);
  // The same with the lock waited for at most about maxMs milliseconds and without acting on a
  // signal, for the line of a run a signal is ending: false with *busy set when another writer
  // held the lock all that time, and nothing written.
  bool AppendLineWithin(const std::string& line, int maxMs, bool* busy, Error* err);
  void Close();

 private:
  // Writes line under the lock already held, and lets the lock go.
  bool WriteLocked(const std::string& line, Error* err);

  // Whether the file's byte at size - 1 is a line break (or cannot be read to tell).
  bool EndsWithLineBreak(off_t size);

  int fd_ = -1;
  int readFd_ = -1;  // the same file for reading its last byte; -1 where it may not be read
  std::string path_;
};

}  // namespace vemko
