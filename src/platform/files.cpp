#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/atomic_replace.h"
#include "platform/in_place.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vemko {

namespace {

WriteSyscall writeSyscall = nullptr;

long DoWrite(int fd, const void* buf, unsigned long count) {
  if (writeSyscall) return writeSyscall(fd, buf, count);
  return ::write(fd, buf, count);
}

constexpr size_t kReadBufferSize = 64 * 1024;

[[noreturn]] void FailNow(int number, const char* what, const std::string& path, int cause) {
  Error err;
  Fail(&err, number, what, path, cause);
  Fatal(err);
}

}  // namespace

// A file open for reading (fd), or for writing through a replacement or in place.
struct FileImpl {
  int fd = -1;
  Replacement replacement;
  InPlaceWrite inPlace;
  int recordSize = 1;
  std::string path;  // as the user named it, for messages
  std::vector<char> buffer;
  size_t bufferPos = 0;
  size_t bufferLen = 0;
  bool atEnd = false;

  ~FileImpl() {
    if (fd >= 0) ::close(fd);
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

void SetWriteSyscall(WriteSyscall fn) {
  writeSyscall = fn;
}

int OpenInterruptible(const std::string& path, int flags) {
  int fd;
  do {
    CheckInterrupt();
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && RetryAfterSignal(errno));
  return fd;
}

File OpenReadOnly(const std::string& path, int recordSize) {
  int fd = OpenInterruptible(path, O_RDONLY);
  if (fd < 0) {
    int err = errno;
    FailNow(OpenErrorNumber(err, path), "cannot open", path, err);
  }
  // Opened for reading only, a directory opens; it is no file to read.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    FailNow(kAccessDenied, "cannot open", path, EISDIR);
  }
  File f;
  f.impl_ = std::make_unique<FileImpl>();
  f.impl_->fd = fd;
  f.impl_->recordSize = recordSize > 0 ? recordSize : 1;
  f.impl_->path = path;
  return f;
}

File OpenForWrite(const std::string& name, int recordSize) {
  File f;
  f.impl_ = std::make_unique<FileImpl>();
  f.impl_->recordSize = recordSize > 0 ? recordSize : 1;
  f.impl_->path = name;
  Error err;
  if (BeginReplacement(name, &f.impl_->replacement, &err)) return f;
  // Where the directory takes no temporary file, a file the user may write is written in place.
  bool denied = err.cause == EACCES || err.cause == EPERM;
  const std::string target = FollowLinks(name);
  if (!denied || !RegularFileExists(target)) Fatal(err);
  Error inPlaceErr;
  if (!BeginInPlace(name, target, err, &f.impl_->inPlace, &inPlaceErr)) Fatal(inPlaceErr);
  return f;
}

static FileImpl& Open(File& file) {
  if (!file.IsOpen()) FatalError(kFileNotOpen, "vemko: error 103: file not open");
  return *file.impl();
}

int ReadRecords(File& file, void* dest, int count) {
  FileImpl& f = Open(file);
  if (count <= 0) return 0;
  size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recordSize);
  char* out = static_cast<char*>(dest);
  size_t got = 0;
  while (got < want) {
    if (f.bufferPos == f.bufferLen) {
      if (f.atEnd) break;
      if (f.buffer.empty()) f.buffer.resize(kReadBufferSize);
      CheckInterrupt();
      ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
      if (n < 0) {
        if (RetryAfterSignal(errno)) continue;
        FailNow(kDiskReadError, "cannot read", f.path, errno);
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
  return static_cast<int>(got / static_cast<size_t>(f.recordSize));
}

int WriteRecords(File& file, const void* src, int count) {
  FileImpl& f = Open(file);
  if (count <= 0) return 0;
  size_t want = static_cast<size_t>(count) * static_cast<size_t>(f.recordSize);
  const char* in = static_cast<const char*>(src);
  size_t done = 0;
  while (done < want) {
    long n = DoWrite(f.Fd(), in + done, want - done);
    if (n < 0 && RetryAfterSignal(errno)) continue;
    if (n <= 0)
      FailNow(kDiskWriteError, f.inPlace.Active() ? "cannot write in place" : "cannot write",
              f.path, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  return count;
}

uint64_t FileLength(File& file) {
  FileImpl& f = Open(file);
  struct stat st;
  if (::fstat(f.Fd(), &st) != 0) FailNow(kDiskReadError, "cannot read", f.path, errno);
  if (!S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size) / static_cast<uint64_t>(f.recordSize);
}

void CloseFile(File& file) {
  FileImpl& f = Open(file);
  Error err;
  bool ok = true;
  if (f.replacement.Active())
    ok = CommitReplacement(&f.replacement, f.path, &err);
  else if (f.inPlace.Active())
    ok = FinishInPlace(&f.inPlace, f.path, &err);
  file.impl_.reset();
  if (!ok) Fatal(err);
}

bool WriteWholeFile(const std::string& name, const std::string& data, std::string& error) {
  try {
    File f = OpenForWrite(name, 1);
    WriteRecords(f, data.data(), static_cast<int>(data.size()));
    CloseFile(f);
    return true;
  } catch (const ExitRequest& e) {
    // A signal's end goes on; a file error becomes the caller's to tell.
    if (e.code >= 128) throw;
    error = e.message;
    return false;
  }
}

}  // namespace vemko
