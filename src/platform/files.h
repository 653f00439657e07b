// Record-based files. Each call returns false on failure with err set to the error and its line
// (the numbers of platform/failure.h); a caller for whom a file error ends the program, as the
// image and settings files do, ends it with Fatal(err).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/failure.h"

namespace vemko {

struct FileImpl;

// Which kinds of file a read takes: any (an image may come from a pipe or process substitution),
// or a regular file only (a file the program shares with other runs, which a pipe in its place
// would hold up for ever).
enum class FileKinds { Any, RegularOnly };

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
  friend bool OpenReadOnly(const std::string&, int, File*, Error*, FileKinds);
  friend bool OpenForWrite(const std::string&, int, File*, Error*);
  friend bool CloseFile(File&, Error*);
  std::unique_ptr<FileImpl> impl_;
};

// Opens an existing file for reading only: every file the program reads (image, settings, help)
// may be read-only, and a pipe opened for writing as well would never end. Any kind of file
// opens (a pipe, a device, process substitution) unless kinds says otherwise; a directory is
// refused (error 5).
bool OpenReadOnly(const std::string& path, int recordSize, File* file, Error* err,
                  FileKinds kinds = FileKinds::Any);
// Creates the file, or replaces an existing one when closed; through a symbolic link, the file it
// names is replaced. A device or a pipe is refused (error 5), not replaced by a plain file.
bool OpenForWrite(const std::string& path, int recordSize, File* file, Error* err);
// Whole records read into *got: fewer near the end, 0 at the end. A read that returns less than
// asked is read on; a signal that ends the program is acted on.
bool ReadRecords(File& file, void* dest, int count, int* got, Error* err);
// All count records written, or false (a full disk is error 101).
bool WriteRecords(File& file, const void* src, int count, Error* err);
// Size in records, of a regular file (0 for a pipe or a device: read those to their end).
bool FileLength(File& file, uint64_t* records, Error* err);
// Closes the file; one written is put in its place only now.
bool CloseFile(File& file, Error* err);

// The whole file as text, up to limit bytes (what follows is not read). False with err when it
// cannot be opened or read; *missing tells a file that does not exist from every other failure.
bool ReadWholeFile(const std::string& path, size_t limit, std::string* data, bool* missing,
                   Error* err, FileKinds kinds = FileKinds::Any);
// Writes data to the file name as a saved image is written (links followed, only a regular file
// replaced, through a temporary file beside it with checked writes).
bool WriteWholeFile(const std::string& name, const std::string& data, Error* err);

// open(2) with O_CLOEXEC that gives way to a signal: opening a pipe waits for its writer, and a
// signal that arrived before or during the wait ends the program. A file made is made with mode
// 0666 less the umask. -1 with errno on failure.
int OpenInterruptible(const std::string& path, int flags);

// open(2) of a regular file only, with O_CLOEXEC, never waiting: a pipe or a device in its place
// is refused ("what 'path': not a regular file", error 5) without waiting for its other end, and
// the descriptor blocks as usual once open. A file made is made with mode 0666 less the umask.
// -1 with err on failure (err->cause the open's errno).
int OpenRegularFile(const std::string& path, int flags, const std::string& what, Error* err);

}  // namespace vemko
