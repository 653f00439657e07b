#include "shell/port_setup.h"

#include "platform/port.h"

namespace vemko {

void InstallPortResolver(const HostOptions&) {
  SetPortResolver([](uint16_t) { return std::make_unique<MemoryPort>(); });
}

}  // namespace vemko
