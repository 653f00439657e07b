// A port that logs every access on its way to another backend, for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port.h"

namespace vemko {

struct PortAccess {
  bool write;
  PortReg reg;
  uint8_t value;  // written, or returned by the read
  bool operator==(const PortAccess&) const = default;
};

// Logs every access and passes it on to an inner backend.
class RecordingPort : public PortBackend {
 public:
  explicit RecordingPort(PortBackend& inner) : inner_(inner) {}
  uint8_t Read(PortReg reg) override;
  void Write(PortReg reg, uint8_t value) override;
  std::string Describe() const override { return inner_.Describe(); }
  void SafeStateNow() noexcept override { inner_.SafeStateNow(); }
  std::vector<PortAccess> log;

 private:
  PortBackend& inner_;
};

}  // namespace vemko
