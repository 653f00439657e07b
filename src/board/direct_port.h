// A printer port by direct I/O (ioperm, inb, outb) at the port base: x86 Linux only, and only for
// root or a program with CAP_SYS_RAWIO.
#pragma once
#include <memory>
#include <string>

#include "platform/failure.h"
#include "platform/port.h"

namespace vemko {

// Where the checks before direct I/O look; tests put fakes here.
struct DirectPortSystem {
  std::string procDir = "/proc/sys/dev/parport";  // ports the kernel drives
  std::string sysDir = "/sys";                    // their drivers
  std::string lockdown = "/sys/kernel/security/lockdown";
};

class DirectPort : public PortBackend {
 public:
  // Gains access to base .. base + 2; nullptr with error (the cause and the fix) when it cannot:
  // a port the kernel drives is refused, and so is one whose data register does not read back
  // what was written (no port there, or one left in ECP or EPP mode).
  static std::unique_ptr<DirectPort> Open(uint16_t base, Error* err,
                                          const DirectPortSystem& sys = {});
  ~DirectPort() override;

  uint8_t Read(PortReg reg) override;
  void Write(PortReg reg, uint8_t value) override;
  void Release() override;
  std::string Describe() const override;
  // inb and outb of the control register: instructions, safe anywhere.
  void SafeStateNow() noexcept override;
  // The permission is asked for again in the guardian process.
  bool ReachFromGuardian() override;
  bool RealPort() const override { return true; }

 private:
  explicit DirectPort(uint16_t base) : base_(base) {}
  uint16_t base_;
  bool open_ = true;
};

// Test seams for the permission call and the I/O instructions: ioperm(2), inb and outb unless set
// (nullptr: back to them).
using IopermCall = int (*)(unsigned long from, unsigned long num, int turnOn);
void SetIopermCall(IopermCall call);
using InbCall = uint8_t (*)(uint16_t port);
using OutbCall = void (*)(uint8_t value, uint16_t port);
void SetPortIoCalls(InbCall in, OutbCall out);

}  // namespace vemko
