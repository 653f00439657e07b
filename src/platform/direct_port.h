// A printer port by direct I/O (ioperm, inb, outb) at the port base: x86 Linux only, and only for
// root or a program with CAP_SYS_RAWIO.
#pragma once
#include <memory>
#include <string>

#include "platform/port.h"

namespace vemko {

class DirectPort : public PortBackend {
 public:
  // Gains access to base .. base + 2; nullptr with error (the cause and the fix) when it cannot.
  static std::unique_ptr<DirectPort> Open(uint16_t base, std::string& error);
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

// Test seam for the permission call: ioperm(2) unless set (nullptr: back to it).
using IopermCall = int (*)(unsigned long from, unsigned long num, int turnOn);
void SetIopermCall(IopermCall call);

}  // namespace vemko
