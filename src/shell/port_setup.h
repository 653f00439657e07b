// Chooses the port backend from the host options: the simulated board, a ppdev device, direct
// I/O, or by default the ppdev device at the port base. A port that cannot be opened becomes a
// DisconnectedPort (every read FF) and its reason is noted once as the port problem.
#pragma once
#include <memory>
#include <string>

#include "board/ppdev_port.h"
#include "platform/port.h"
#include "shell/host_options.h"

namespace vemko {

// Where the backends look; tests put fakes here.
struct PortSystem {
  PpdevSys* ppdev = nullptr;  // nullptr: the real system calls
  std::string procDir = "/proc/sys/dev/parport";
  std::string devDir = "/dev";
  std::string sysDir = "/sys";  // where the driver behind a ppdev device is read
  std::string lockdownFile = "/sys/kernel/security/lockdown";
};

// The resolver runs again whenever PortBase changes; the simulated board (one for the whole run,
// so its chip stays) answers at any base. A tray of simulated chips is read and locked now: false
// with err when one of its files cannot be used, and no resolver is installed.
bool InstallPortResolver(const HostOptions& options, const PortSystem& system = {},
                         Error* err = nullptr);

// The simulated board's files must be plain files it may replace (not a device, a pipe or a
// directory): false with the message when one is not, before any work.
bool CheckSimFiles(const HostOptions& options, std::string& error);

// The batch face says the port problem once, as a line on stderr.
void ReportPortProblemOnStderr();

}  // namespace vemko
