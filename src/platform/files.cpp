/*
 * Reads and writes files as fixed-size records through FileImpl, which holds a plain read
 * descriptor, a replacement or an in-place write. The two openers attach that state to the
 * caller's File only once opening has succeeded, and the record calls go through Opened first, so
 * a closed File gives an error. Reads pass through a buffer, while writes go straight to the
 * descriptor. Written data counts as finished only after CloseFile has succeeded, so its result
 * must be checked like that of a write.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/atomic_replace.h"
#include "platform/file_system.h"
#include "platform/in_place.h"
#include "platform/paths.h"
#include "platform/signals.h"

namespace vemko {

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;

}  // namespace

// A file open for reading (fd), or for writing through a replacement or in place.
struct FileImpl {
  int fd = -1;
  Replacement replacement;
  InPlaceWrite inPlace;
  // In bytes and at least 1, as both openers turn zero or less into 1; the divisions in
  // ReadRecords and FileLength rely on that.
  int recordSize = 1;
  std::string path;  // as the user named it, for messages
  std::vector<char> buffer;
  // Unread bytes lie from bufferPos up to bufferLen; when the two are equal the buffer is used up
  // and ReadRecords refills it.
  size_t bufferPos = 0;
  size_t bufferLen = 0;
  // Kept once a read has returned 0, so later calls do not ask a pipe or terminal again after its
  // end.
  bool atEnd = false;

  // Closes only the read descriptor; a write's descriptor belongs to replacement or inPlace, and
  // fd stays -1 then.
  ~FileImpl() {
    if (fd >= 0) Fs().Close(fd);
  }
  bool Writing() const { return replacement.Active() || inPlace.Active(); }
  int Fd() const {
    return replacement.Active() ? replacement.fd() : inPlace.Active() ? inPlace.fd() : fd;
  }
};

File::File() = default;
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
bool File::IsOpen() const {
  return impl_ && impl_->Fd() >= 0;
}

int OpenInterruptible(const std::string& path, int flags) {
  int fd;
  do {
    // Checked again on each round, so a signal that interrupted the open is acted on before the
    // next attempt.
    CheckInterrupt();
    fd = Fs().Open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && RetryAfterSignal(errno));
  return fd;
}

int OpenRegularFile(const std::string& path, int flags, const std::string& what, Error* err) {
  // O_NONBLOCK only for the open: a pipe opened for writing without a reader gives ENXIO at once,
  // one for reading opens without waiting for a writer, a device is not waited on.
  int fd = OpenInterruptible(path, flags | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    if (e == ENXIO)
      Fail(err, kAccessDenied, what, path, "not a regular file", e);
    else
      Fail(err, OpenErrorNumber(e, path), what, path, e);
    return -1;
  }
  struct stat st;
  // The kind is taken from the open descriptor, not the path, so the file checked is the one used
  // even if the path is renamed meanwhile.
  if (Fs().Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Fs().Close(fd);
    Fail(err, kAccessDenied, what, path, "not a regular file");
    return -1;
  }
  const int status = Fs().Fcntl(fd, F_GETFL, 0);
  // Reads the flags first and takes off only O_NONBLOCK, so others such as O_APPEND stay set.
  if (status < 0 || Fs().Fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int e = errno;
    Fs().Close(fd);
    Fail(err, kAccessDenied, what, path, e);
    return -1;
  }
  return fd;
}

bool OpenReadOnly(const std::string& path, int recordSize, File* file, Error* err,
                  FileKinds kinds) {
  int fd;
  if (kinds == FileKinds::RegularOnly) {
    fd = OpenRegularFile(path, O_RDONLY, "cannot open", err);
    if (fd < 0) return false;
  } else {
    fd = OpenInterruptible(path, O_RDONLY);
    if (fd < 0) {
      int e = errno;
      return Fail(err, OpenErrorNumber(e, path), "cannot open", path, e);
    }
  }
  // Opened for reading only, a directory opens; it is no file to read.
  struct stat st;
  if (Fs().Fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    Fs().Close(fd);
    return Fail(err, kAccessDenied, "cannot open", path, EISDIR);
  }
  file->impl_ = std::make_unique<FileImpl>();
  file->impl_->fd = fd;
  file->impl_->recordSize = recordSize > 0 ? recordSize : 1;
  file->impl_->path = path;
  return true;
}

bool OpenForWrite(const std::string& name, int recordSize, File* file, Error* err) {
  auto impl = std::make_unique<FileImpl>();
  impl->recordSize = recordSize > 0 ? recordSize : 1;
  impl->path = name;
  if (!BeginReplacement(name, &impl->replacement, err)) {
    // Where the directory takes no temporary file, a file the user may write is written in place.
    bool denied = err->cause == EACCES || err->cause == EPERM;
    const std::string target = FollowLinks(name);
    if (!denied || !RegularFileExists(target)) return false;
    // A copy, because BeginInPlace quotes this first cause in its message while overwriting err
    // with its own failure.
    Error noTemp = *err;
    if (!BeginInPlace(name, target, noTemp, &impl->inPlace, err)) return false;
  }
  file->impl_ = std::move(impl);
  return true;
}

namespace {

FileImpl* Opened(File& file, Error* err) {
  if (file.IsOpen()) return file.impl();
  err->number = kFileNotOpen;
  err->cause = 0;
  err->line = "vemko: error " + std::to_string(kFileNotOpen) + ": file not open";
  return nullptr;
}

}  // namespace

// Copies from the buffer, refilling it as needed, until count records or the end is reached; dest
// must have room for count times recordSize bytes. With 128-byte records, a count of 3 and 300
// bytes left, all 300 are copied and *records becomes 2.
bool ReadRecords(File& file, void* dest, int count, int* records, Error* err) {
  *records = 0;
  FileImpl* fp = Opened(file, err);
  if (!fp) return false;
  FileImpl& f = *fp;
  if (count <= 0) return true;
  // Both factors are widened before multiplying, so the product is not computed in int.
  size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recordSize);
  char* out = static_cast<char*>(dest);
  size_t got = 0;
  while (got < want) {
    if (f.bufferPos == f.bufferLen) {
      if (f.atEnd) break;
      if (f.buffer.empty()) f.buffer.resize(kReadBufferSize);
      CheckInterrupt();
      ssize_t n = Fs().Read(f.fd, f.buffer.data(), f.buffer.size());
      if (n < 0) {
        // The buffer is still empty here, so going round again reaches CheckInterrupt before the
        // next read.
        if (RetryAfterSignal(errno)) continue;
        return Fail(err, kDiskReadError, "cannot read", f.path, errno);
      }
      if (n == 0) {
        f.atEnd = true;
        break;
      }
      f.bufferPos = 0;
      f.bufferLen = static_cast<size_t>(n);
    }
    size_t take = std::min(want - got, f.bufferLen - f.bufferPos);
    std::memcpy(out + got, f.buffer.data() + f.bufferPos, take);
    f.bufferPos += take;
    got += take;
  }
  // A partial last record is transferred but not counted.
  *records = static_cast<int>(got / static_cast<size_t>(f.recordSize));
  return true;
}

bool WriteRecords(File& file, const void* src, int count, Error* err) {
  FileImpl* fp = Opened(file, err);
  if (!fp) return false;
  FileImpl& f = *fp;
  if (count <= 0) return true;
  size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recordSize);
  const char* in = static_cast<const char*>(src);
  size_t done = 0;
  while (done < want) {
    // A write may take fewer bytes than offered, so each round offers only the rest.
    ssize_t n = Fs().Write(f.Fd(), in + done, want - done);
    if (n < 0 && RetryAfterSignal(errno)) continue;
    // A write that returns 0 sets no errno; it is reported as a full disk, which also keeps the
    // loop from spinning.
    if (n <= 0)
      return Fail(err, kDiskWriteError,
                  f.inPlace.Active() ? "cannot write in place" : "cannot write", f.path,
                  n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  return true;
}

// A partial last record is left out: 1000 bytes in 128-byte records give 7.
bool FileLength(File& file, uint64_t* records, Error* err) {
  *records = 0;
  FileImpl* fp = Opened(file, err);
  if (!fp) return false;
  struct stat st;
  if (Fs().Fstat(fp->Fd(), &st) != 0)
    return Fail(err, kDiskReadError, "cannot read", fp->path, errno);
  if (S_ISREG(st.st_mode))
    *records = static_cast<uint64_t>(st.st_size) / static_cast<uint64_t>(fp->recordSize);
  return true;
}

bool CloseFile(File& file, Error* err) {
  FileImpl* f = Opened(file, err);
  if (!f) return false;
  bool ok = true;
  if (f->replacement.Active())
    ok = CommitReplacement(&f->replacement, f->path, err);
  else if (f->inPlace.Active())
    ok = FinishInPlace(&f->inPlace, f->path, err);
  // Dropped after a failed commit too, so the File is closed either way and a second CloseFile
  // reports it as not open.
  file.impl_.reset();
  return ok;
}

// Reads with a record size of 1, so counts are bytes. A limit of 5000 asks for 4096 and then at
// most 904, and a limit of 0 opens the file but reads nothing. After a failed read, data still
// holds what came before it.
bool ReadWholeFile(const std::string& path, size_t limit, std::string* data, bool* missing,
                   Error* err, FileKinds kinds) {
  data->clear();
  *missing = false;
  File f;
  if (!OpenReadOnly(path, 1, &f, err, kinds)) {
    *missing = err->cause == ENOENT;
    return false;
  }
  char buf[4096];
  while (data->size() < limit) {
    int got = 0;
    int want = static_cast<int>(std::min(sizeof buf, limit - data->size()));
    if (!ReadRecords(f, buf, want, &got, err)) return false;
    if (got == 0) break;
    data->append(buf, static_cast<size_t>(got));
  }
  return CloseFile(f, err);
}

bool WriteWholeFile(const std::string& name, const std::string& data, Error* err) {
  File f;
  // The chain stops at the first failure, so CloseFile never commits a partly written file. Empty
  // data writes nothing but still reaches CloseFile.
  return OpenForWrite(name, 1, &f, err) &&
         WriteRecords(f, data.data(), static_cast<int>(data.size()), err) && CloseFile(f, err);
}

}  // namespace vemko
