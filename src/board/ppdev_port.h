// A printer port through Linux ppdev (/dev/parportN): opened read-write, PPEXCL then PPCLAIM so
// that no other driver or program drives the port meanwhile, the three registers through
// PPRDATA/PPWDATA, PPRSTATUS and PPRCONTROL/PPWCONTROL, and PPRELEASE and close at the end.
// PPWCONTROL writes only control bits 0 to 3 and PPRCONTROL returns the kernel's copy, which is
// enough: only bits 1..0 of the control register ever change.
#pragma once
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/port.h"

namespace vemko {

// The system calls the backend makes, so that tests can put a fake device behind it. Each returns
// -1 with errno set on failure, as the system calls do.
class PpdevSys {
 public:
  virtual ~PpdevSys() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual int Close(int fd) = 0;
  // What the message of a refused open or claim reads: the device node's owner and mode, whether
  // the process is in a group, and the root of /proc (where the kernel lists the devices
  // registered on each port, sys/dev/parport/parportN/devices, and each process its open files);
  // "" for none.
  virtual int Stat(const char* path, struct stat* st);
  virtual bool InGroup(const char* group);
  virtual std::string ProcDir() { return "/proc"; }
};

PpdevSys& RealPpdevSys();

class PpdevPort : public PortBackend {
 public:
  // Opens and claims device; nullptr with error (the device, the cause and the fix) on failure.
  static std::unique_ptr<PpdevPort> Open(const std::string& device, Error* err,
                                         PpdevSys& sys = RealPpdevSys());
  ~PpdevPort() override;

  uint8_t Read(PortReg reg) override;
  void Write(PortReg reg, uint8_t value) override;
  void Release() override;
  std::string Describe() const override { return device_; }
  // False once a register access has failed (the device went away): from then on the board
  // reads as not connected, and the failure has been noted once as the port problem.
  bool Connected() const override { return !failed_; }
  std::string Problem() const override { return problem_; }
  // PPWCONTROL with bits 1..0 clear, the other bits as last written.
  void SafeStateNow() noexcept override;
  int DeviceFd() const override { return fd_; }
  bool RealPort() const override { return true; }

 private:
  void Failed(const char* request, int err);
  PpdevPort(std::string device, int fd, PpdevSys& sys)
      : device_(std::move(device)), fd_(fd), sys_(sys) {}
  std::string device_;
  int fd_;
  PpdevSys& sys_;
  bool failed_ = false;
  std::string problem_;
  unsigned char control_ = 0;  // as last written, for SafeStateNow
};

// The message for a failed open or claim of device: errno err in the named step. A claim the
// kernel refuses names who holds the port, as the kernel lists it (the lp driver, another program
// through ppdev, by its name and process when it can be seen); an open refused to a member of
// group lp says that the udev rule has not been applied to the node.
std::string PpdevErrorText(const std::string& device, const char* step, int err, PpdevSys& sys);

// The devices the kernel lists as registered on the port of device (procDir/sys/dev/parport/
// parportN/devices, "active" left out), in name order.
std::vector<std::string> PortHolders(const std::string& device, const std::string& procDir);

// The ppdev device whose /proc/sys/dev/parport/parportN/base-addr starts with base, or "".
// anyPort, when given, tells whether the kernel lists any parallel port at all.
std::string FindPpdevForBase(uint16_t base, const std::string& procDir = "/proc/sys/dev/parport",
                             const std::string& devDir = "/dev", bool* anyPort = nullptr);

// A USB printer's device (usblp: /dev/usb/lpN, or a link to one): it passes print data only and
// has no registers a program could drive.
bool IsUsbPrinterDevice(const std::string& device);

// The kernel driver behind a ppdev device, from sysDir/class/ppdev/<name>/device: its name
// ("parport_pc", "uss720", "usb", ...) and whether the port hangs on USB. Empty when sysfs
// does not say.
struct PpdevDriver {
  std::string name;
  bool usb = false;
};
PpdevDriver DriverOfPpdev(const std::string& device, const std::string& sysDir = "/sys");

}  // namespace vemko
