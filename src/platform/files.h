// Record-based files. Every failure ends the program with one line on stderr and the error
// number as exit code (the numbers of platform/failure.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/failure.h"

namespace vemko {

struct FileImpl;

// An open file. Files written are replaced whole (platform/atomic_replace) by CloseFile; a file
// dropped without CloseFile (the program ending on an error) leaves the old one intact. Where the
// directory allows no temporary file but the file itself may be written, it is written over in
// place instead (platform/in_place).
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

// open(2) with O_CLOEXEC that gives way to a signal: opening a pipe waits for its writer, and a
// signal that arrived before or during the wait ends the program. -1 with errno on failure.
int OpenInterruptible(const std::string& path, int flags);

// Test seam: when set, every write(2) of file data goes through it (e.g. to act as a full disk).
using WriteSyscall = long (*)(int fd, const void* buf, unsigned long count);
void SetWriteSyscall(WriteSyscall fn);

// Writes data to the file name as a saved image is written (links followed, only a regular file
// replaced, through a temporary file beside it with checked writes), without ending the program:
// false with error, one line, when it cannot.
bool WriteWholeFile(const std::string& name, const std::string& data, std::string& error);

}  // namespace vemko
