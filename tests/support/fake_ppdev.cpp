/*
 * Answers open, ioctl, close and stat from memory and passes data, status and control accesses to
 * the simulated board. An fd has to come from Open and be claimed before it may touch a register,
 * and PPEXCL has to come before the claim. Breaches of the protocol go into misuse, so a test can
 * find them even where the call itself succeeds.
 */
#include "fake_ppdev.h"

#include <sys/ioctl.h>
// after sys/ioctl.h, which defines the _IO macros it uses
#include <linux/ppdev.h>

#include <cerrno>

namespace vemko::test {

namespace {

// These strings are also the keys of ioctlError, so a request without a case here can only be made
// to fail as "ioctl?".
const char* Name(unsigned long request) {
  switch (request) {
    case PPEXCL:
      return "PPEXCL";
    case PPCLAIM:
      return "PPCLAIM";
    case PPRELEASE:
      return "PPRELEASE";
    case PPRDATA:
      return "PPRDATA";
    case PPWDATA:
      return "PPWDATA";
    case PPRSTATUS:
      return "PPRSTATUS";
    case PPRCONTROL:
      return "PPRCONTROL";
    case PPWCONTROL:
      return "PPWCONTROL";
    default:
      return "ioctl?";
  }
}

}  // namespace

int FakePpdev::Stat(const char* path, struct stat* st) {
  auto it = nodes.find(path);
  if (it == nodes.end()) {
    errno = ENOENT;
    return -1;
  }
  *st = it->second;
  return 0;
}

int FakePpdev::Open(const char* path, int) {
  calls.push_back(std::string("open ") + path);
  if (openError) {
    errno = openError;
    return -1;
  }
  // Numbers count up from 10 and are not reused, so a call on a closed fd cannot land on a newer
  // one.
  fds_[nextFd_] = Fd{};
  return nextFd_++;
}

int FakePpdev::Ioctl(int fd, unsigned long request, void* arg) {
  std::string name = Name(request);
  calls.push_back(name);
  auto it = fds_.find(fd);
  if (it == fds_.end()) {
    misuse.push_back(name + " on a closed fd");
    errno = EBADF;
    return -1;
  }
  Fd& f = it->second;
  // A set error returns before any state changes: a PPRELEASE made to fail leaves the fd claimed,
  // and a Close after it is noted as misuse.
  auto err = ioctlError.find(name);
  if (err != ioctlError.end()) {
    errno = err->second;
    return -1;
  }
  auto* byte = static_cast<unsigned char*>(arg);
  switch (request) {
    case PPEXCL:
      if (f.claimed) {
        errno = EINVAL;  // too late once registered
        return -1;
      }
      f.exclusive = true;
      return 0;
    case PPCLAIM: {
      // Exclusive access is refused while anyone else is registered, and nobody may join an
      // exclusive holder.
      bool others = otherDriver;
      bool exclusiveHolder = false;
      for (const auto& [ofd, o] : fds_) {
        if (ofd == fd || !o.claimed) continue;
        others = true;
        exclusiveHolder |= o.exclusive;
      }
      // If fd 10 holds an exclusive claim, fd 11 is refused either way; if fd 10's claim is
      // shared, fd 11 is refused only after its own PPEXCL. otherDriver counts as a shared holder.
      if (exclusiveHolder || (f.exclusive && others)) {
        errno = ENXIO;
        return -1;
      }
      f.claimed = true;
      return 0;
    }
    case PPRELEASE:
      if (!f.claimed) misuse.push_back("PPRELEASE without a claim");
      f.claimed = false;
      return 0;
    default:
      break;
  }
  if (!f.claimed) {
    misuse.push_back(name + " without a claim");
    errno = EINVAL;
    return -1;
  }
  switch (request) {
    case PPRDATA:
      *byte = board_.Read(PortReg::Data);
      return 0;
    case PPWDATA:
      board_.Write(PortReg::Data, *byte);
      return 0;
    case PPRSTATUS:
      *byte = board_.Read(PortReg::Status);
      return 0;
    // Control reads give the last value written through PPWCONTROL, not the board's register:
    // after writing 0xEC they give 0x0C, and before any write 0.
    case PPRCONTROL:
      *byte = kernelControl_;
      return 0;
    case PPWCONTROL:
      kernelControl_ = *byte & 0x0F;  // the driver takes bits 0 to 3 only
      board_.Write(PortReg::Control, kernelControl_);
      return 0;
    default:
      errno = ENOTTY;
      return -1;
  }
}

int FakePpdev::Close(int fd) {
  calls.push_back("close");
  auto it = fds_.find(fd);
  if (it == fds_.end()) {
    misuse.push_back("close of a closed fd");
    errno = EBADF;
    return -1;
  }
  // The close still succeeds and erases the entry, so the lost claim does not block later fds.
  if (it->second.claimed) misuse.push_back("close while claimed");
  fds_.erase(it);
  return 0;
}

}  // namespace vemko::test
