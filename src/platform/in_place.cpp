/*
 * Overwrites an existing file with asynchronous signals blocked from before the open until after
 * the close. BeginInPlace hands the descriptor and the previous signal mask to an InPlaceWrite,
 * the caller writes through fd(), and FinishInPlace sets the length, syncs and closes before Drop
 * restores the mask.
 */
#include "platform/in_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_system.h"
#include "platform/signals.h"

namespace vemko {

InPlaceWrite::~InPlaceWrite() {
  Drop();
}

// The source is left with no descriptor and no held mask, so only one object closes the file and
// restores the signals.
InPlaceWrite::InPlaceWrite(InPlaceWrite&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      holding_(std::exchange(other.holding_, false)),
      heldFrom_(other.heldFrom_) {}

InPlaceWrite& InPlaceWrite::operator=(InPlaceWrite&& other) noexcept {
  if (this != &other) {
    Drop();
    fd_ = std::exchange(other.fd_, -1);
    holding_ = std::exchange(other.holding_, false);
    heldFrom_ = other.heldFrom_;
  }
  return *this;
}

void InPlaceWrite::Drop() {
  if (fd_ >= 0) Fs().Close(fd_);
  fd_ = -1;
  // Putting back a mask read before cannot fail (a valid how and set).
  if (holding_) ::sigprocmask(SIG_SETMASK, &heldFrom_, nullptr);
  holding_ = false;
}

bool BeginInPlace(const std::string& name, const std::string& target, const Error& noTemp,
                  InPlaceWrite* w, Error* err) {
  sigset_t all, old;
  ::sigemptyset(&all);
  AddAsynchronousSignals(all);
  // SIG_BLOCK with a set of our own cannot fail (the kernel refuses only a bad how or address).
  ::sigprocmask(SIG_BLOCK, &all, &old);
  // Without O_CREAT or O_TRUNC, a target that has vanished is an error, and old bytes stay until
  // written over.
  int fd = Fs().Open(target, O_WRONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    int e = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);  // cannot fail, as above
    return Fail(err, OpenErrorNumber(e, target), "cannot create", name,
                std::string("no temporary file beside it (") + std::strerror(noTemp.cause) +
                    "), nor writing it in place (" + std::strerror(e) + ")",
                e);
  }
  InPlaceWrite opened;
  opened.fd_ = fd;
  opened.holding_ = true;
  opened.heldFrom_ = old;
  *w = std::move(opened);
  return true;
}

bool FinishInPlace(InPlaceWrite* w, const std::string& name, Error* err) {
  int fd = std::exchange(w->fd_, -1);
  off_t length = Fs().Lseek(fd, 0, SEEK_CUR);
  // The write position is the new length: 300 bytes written over a 500-byte file cut it to 300. A
  // sync refused with EINVAL or EROFS still counts as success.
  bool ok = length >= 0 && Fs().Ftruncate(fd, length) == 0 &&
            (Fs().Fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
  int e = errno;
  if (Fs().Close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  w->Drop();
  if (!ok) return Fail(err, kDiskWriteError, "cannot write in place", name, e);
  return true;
}

}  // namespace vemko
