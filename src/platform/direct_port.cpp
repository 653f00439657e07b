/*
 * Drives three consecutive I/O ports with inb and outb once the kernel has granted access through
 * iopermCall, a pointer that can be replaced. Open creates an object only after that grant, and
 * open_ then guards each register access. After Release, reads give 0xFF and writes do nothing. On
 * other systems the class still compiles, but Open always refuses.
 */
#include "platform/direct_port.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define VEMKO_DIRECT_IO 1
#else
#define VEMKO_DIRECT_IO 0
#endif

namespace vemko {

namespace {

#if VEMKO_DIRECT_IO
int SystemIoperm(unsigned long from, unsigned long num, int turnOn) {
  return ::ioperm(from, num, turnOn);
}
IopermCall iopermCall = SystemIoperm;
#else
IopermCall iopermCall = nullptr;
#endif

}  // namespace

void SetIopermCall(IopermCall call) {
#if VEMKO_DIRECT_IO
  iopermCall = call ? call : SystemIoperm;
#else
  iopermCall = call;
#endif
}

std::unique_ptr<DirectPort> DirectPort::Open(uint16_t base, std::string& error) {
  if (!VEMKO_DIRECT_IO || !iopermCall) {
    error = std::string("vemko: --port=direct works only on x86 Linux; use --port=/dev/parportN") +
            kTrySim;
    return nullptr;
  }
  if (iopermCall(base, 3, 1) != 0) {
    // Saved at once, because building the message may change errno.
    int err = errno;
    std::string cause = err == EPERM ? "not permitted; run as root or with CAP_SYS_RAWIO, or use "
                                       "ppdev with --port=/dev/parportN"
                                     : std::strerror(err);
    error = "vemko: cannot reach ports " + HexAddress(base) + "-" +
            HexAddress(static_cast<uint16_t>(base + 2)) + " directly: " + cause + kTrySim;
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<DirectPort>(new DirectPort(base));
}

DirectPort::~DirectPort() {
  Release();
}

uint8_t DirectPort::Read(PortReg reg) {
#if VEMKO_DIRECT_IO
  if (open_) return ::inb(static_cast<uint16_t>(base_ + static_cast<uint16_t>(reg)));
#else
  (void)reg;
#endif
  return 0xFF;
}

void DirectPort::Write(PortReg reg, uint8_t value) {
#if VEMKO_DIRECT_IO
  if (open_) ::outb(value, static_cast<uint16_t>(base_ + static_cast<uint16_t>(reg)));
#else
  (void)reg;
  (void)value;
#endif
}

void DirectPort::SafeStateNow() noexcept {
#if VEMKO_DIRECT_IO
  if (!open_) return;
  // Clears bits 0 and 1 of the control register at base + 2 and writes the other bits back as
  // read: 0x0F becomes 0x0C.
  const uint16_t control = static_cast<uint16_t>(base_ + 2);
  ::outb(static_cast<uint8_t>(::inb(control) & ~0x03), control);
#endif
}

void DirectPort::Release() {
  if (!open_) return;
  // Cleared first, so that a second call, such as the destructor's after an explicit Release,
  // gives nothing back twice.
  open_ = false;
  if (iopermCall) iopermCall(base_, 3, 0);
}

bool DirectPort::ReachFromGuardian() {
  // An ioperm grant belongs to the calling thread and is not inherited across fork, so this must
  // run in the guardian itself.
  return open_ && iopermCall && iopermCall(base_, 3, 1) == 0;
}

std::string DirectPort::Describe() const {
  return "direct I/O at " + HexAddress(base_);
}

}  // namespace vemko
