// Record-based files. Every failure ends the program with one line on stderr and the error
// number as exit code: 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 100 disk read error, 101 disk write error, 103 file not open.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace vemko {

enum FileError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

struct FileImpl;

// An open file. Files written are replaced atomically: the data goes to a temporary file beside
// the target and is renamed over it by CloseFile; a file dropped without CloseFile (the program
// ending on an error) leaves the old one intact. Where the directory allows no temporary file
// but the file itself may be written, it is written over in place instead, with the signals
// that end the program held until CloseFile.
class File {
 public:
  File();
  ~File();
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  bool IsOpen() const;
  FileImpl* impl() { return impl_.get(); }

 private:
  friend File OpenReadOnly(const std::string&, int);
  friend File OpenForWrite(const std::string&, int);
  friend void CloseFile(File&);
  std::unique_ptr<FileImpl> impl_;
};

// Opens an existing file for reading only: every file the program reads (image, settings, help)
// may be read-only, and a pipe opened for writing as well would never end. Any kind of file
// opens (a pipe, a device, process substitution); a directory is refused (error 5).
File OpenReadOnly(const std::string& path, int recordSize);
// Creates the file, or replaces an existing one when closed; through a symbolic link, the file it
// names is replaced. A device or a pipe is refused (error 5), not replaced by a plain file.
File OpenForWrite(const std::string& path, int recordSize);
// Whole records read; fewer near the end, 0 at the end.
int ReadRecords(File& file, void* dest, int count);
int WriteRecords(File& file, const void* src, int count);
// Size in records, of a regular file (0 for a pipe or a device: read those to their end).
uint64_t FileLength(File& file);
void CloseFile(File& file);

// Whether path names a regular file (links followed), and whether this user may write it: a file
// without any write permission counts as read-only, also for root.
bool RegularFileExists(const std::string& path);
bool FileWritable(const std::string& path);

// open(2) with O_CLOEXEC that gives way to a signal: opening a pipe waits for its writer, and a
// signal that arrived before or during the wait ends the program. -1 with errno on failure.
int OpenInterruptible(const std::string& path, int flags);

// The error number for an errno value when opening (2/3/4/5), for the messages above.
int OpenErrorNumber(int err, const std::string& path);

// Test seam: when set, every write(2) of file data goes through it (e.g. to act as a full disk).
using WriteSyscall = long (*)(int fd, const void* buf, unsigned long count);
void SetWriteSyscall(WriteSyscall fn);

// Writes data to the file name as a saved image is written (links followed, only a regular file
// replaced, through a temporary file beside it with checked writes), without ending the program:
// false with error, one line, when it cannot.
bool WriteWholeFile(const std::string& name, const std::string& data, std::string& error);

// Why name, its symbolic links followed, cannot be replaced by a file the program writes (a
// directory, a device, a pipe); "" for a regular file or a name that does not exist yet.
std::string NotReplaceableReason(const std::string& name);

// An exclusive lock for as long as it lives, on the file path.lock beside path (or on path
// itself where no lock file can be made), so that it outlives every replacement of path.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};
// The lock, or nullptr with busy set when another holder has it, or with error when it cannot
// be taken at all.
std::unique_ptr<FileLock> LockBeside(const std::string& path, bool& busy, std::string& error);

}  // namespace vemko
