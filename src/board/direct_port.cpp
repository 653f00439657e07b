/*
 * Drives a PC printer port with x86 port instructions from user space, past the kernel's own
 * parport driver. Open refuses a port the kernel already drives, asks for access to its three
 * addresses, lowers two control lines and tests the data register before it hands out an object;
 * on failure it reports the cause and returns null. All hardware access goes through three
 * replaceable function pointers shared by every object. Reads and writes work until Release gives
 * the addresses back.
 */
#include "board/direct_port.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "board/ppdev_port.h"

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
uint8_t SystemInb(uint16_t port) {
  return ::inb(port);
}
void SystemOutb(uint8_t value, uint16_t port) {
  ::outb(value, port);
}
IopermCall iopermCall = SystemIoperm;
InbCall inbCall = SystemInb;
OutbCall outbCall = SystemOutb;
#else
IopermCall iopermCall = nullptr;
InbCall inbCall = nullptr;
OutbCall outbCall = nullptr;
#endif

std::string Hex2(uint8_t v) {
  const char* digits = "0123456789ABCDEF";
  return {digits[v >> 4], digits[v & 15]};
}

// The kernel's port at base, with its driver and the drivers registered on it, as a phrase for
// the message that refuses it ("parport0, driver parport_pc, used by lp"); "" when it has none.
std::string KernelPortAt(uint16_t base, const DirectPortSystem& sys) {
  // The caller cuts the device name out of the returned phrase at the first comma, so the name has
  // to stay first.
  std::string device = FindPpdevForBase(base, sys.procDir, "/dev");
  if (device.empty()) return "";
  std::string name = device.substr(device.rfind('/') + 1);
  std::string driver = DriverOfPpdev(device, sys.sysDir).name;
  std::string text = name + ", driver " + (driver.empty() ? "parport_pc" : driver);
  std::vector<std::string> users;
  if (DIR* d = ::opendir((sys.procDir + "/" + name + "/devices").c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string user = e->d_name;
      // "active" is the kernel's own entry beside the registered drivers, not a driver.
      if (user != "." && user != ".." && user != "active") users.push_back(user);
    }
    ::closedir(d);
  }
  for (size_t i = 0; i < users.size(); ++i) text += (i == 0 ? ", used by " : ", ") + users[i];
  return text;
}

// The kernel's lockdown mode ("integrity", "confidentiality"), or "" when it is not locked down.
std::string Lockdown(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  if (!std::getline(f, line)) return "";
  // The file lists all modes with the current one in brackets: "none [integrity] confidentiality"
  // gives "integrity".
  size_t open = line.find('['), close = line.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  std::string mode = line.substr(open + 1, close - open - 1);
  return mode == "none" ? "" : mode;
}

}  // namespace

void SetIopermCall(IopermCall call) {
#if VEMKO_DIRECT_IO
  // Null restores the system call here; in a build without direct I/O it leaves the pointer null.
  iopermCall = call ? call : SystemIoperm;
#else
  iopermCall = call;
#endif
}

void SetPortIoCalls(InbCall in, OutbCall out) {
#if VEMKO_DIRECT_IO
  inbCall = in ? in : SystemInb;
  outbCall = out ? out : SystemOutb;
#else
  inbCall = in;
  outbCall = out;
#endif
}

std::unique_ptr<DirectPort> DirectPort::Open(uint16_t base, Error* err,
                                             const DirectPortSystem& sys) {
  const std::string ports = HexAddress(base) + "-" + HexAddress(static_cast<uint16_t>(base + 2));
  if (!VEMKO_DIRECT_IO || !iopermCall || !inbCall || !outbCall) {
    FailWith(err,
             std::string("vemko: --port=direct works only on x86 Linux; use --port=/dev/parportN") +
                 kTrySim);
    return nullptr;
  }
  // Two drivers of one port undo each other's line changes, unseen.
  std::string held = KernelPortAt(base, sys);
  if (!held.empty()) {
    std::string device = "/dev/" + held.substr(0, held.find(','));
    FailWith(err,
             "vemko: the kernel drives the printer port at " + HexAddress(base) + " (" + held +
                 "): use it through ppdev with --port=" + device +
                 ", or unload its drivers for direct I/O (sudo modprobe -r lp ppdev parport_pc)" +
                 kTrySim);
    return nullptr;
  }
  // Three addresses from base on: data, status and control.
  if (iopermCall(base, 3, 1) != 0) {
    // Saved at once, since reading the lockdown file or building the message may overwrite errno.
    int causeErrno = errno;
    std::string cause;
    std::string locked = causeErrno == EPERM ? Lockdown(sys.lockdown) : "";
    if (!locked.empty())
      cause = "the kernel is locked down (" + locked +
              "), which forbids direct I/O even for root; use ppdev with --port=/dev/parportN";
    else if (causeErrno == EPERM && ::geteuid() == 0)
      cause =
          "not permitted even for root here (no CAP_SYS_RAWIO, as in a container); use ppdev "
          "with --port=/dev/parportN";
    else if (causeErrno == EPERM)
      cause =
          "not permitted; run as root or with CAP_SYS_RAWIO, or use ppdev with "
          "--port=/dev/parportN";
    else
      cause = std::strerror(causeErrno);
    FailWith(err, "vemko: cannot reach ports " + ports + " directly: " + cause + kTrySim,
             causeErrno);
    return nullptr;
  }
  // Every line step reads the data register back before it changes a bit: a port that does not
  // give back what was written (none there, or ECP or EPP mode) would drive the board wrongly.
  const uint16_t control = static_cast<uint16_t>(base + 2);
  // Clears bits 0 and 1 and keeps the others, so 0x0F becomes 0x0C. This comes before the probe,
  // which puts test patterns on the data lines.
  outbCall(static_cast<uint8_t>(inbCall(control) & ~0x03), control);  // RST/VPP low first
  const uint8_t old = inbCall(base);
  // The two patterns are complements, so each data bit must hold both a 0 and a 1. A port that
  // reads 0xFF whatever is written fails on the first.
  for (uint8_t probe : {uint8_t{0x55}, uint8_t{0xAA}}) {
    outbCall(probe, base);
    uint8_t back = inbCall(base);
    if (back == probe) continue;
    // The old value goes back while access is still granted; after the ioperm call that ends it, a
    // port instruction would fault.
    outbCall(old, base);
    iopermCall(base, 3, 0);
    FailWith(
        err,
        "vemko: the printer port at " + HexAddress(base) +
            " does not read back its data register (wrote " + Hex2(probe) + ", read " + Hex2(back) +
            "): no port at that address, or the firmware left it in ECP or EPP mode; set it to "
            "SPP (Normal, Standard) in the BIOS setup, or use ppdev with --port=/dev/parportN" +
            kTrySim);
    return nullptr;
  }
  outbCall(old, base);
  return std::unique_ptr<DirectPort>(new DirectPort(base));
}

DirectPort::~DirectPort() {
  Release();
}

uint8_t DirectPort::Read(PortReg reg) {
  // After Release the instruction itself would fault, so a closed port answers all ones instead.
  if (!open_ || !inbCall) return 0xFF;
  return inbCall(static_cast<uint16_t>(base_ + static_cast<uint16_t>(reg)));
}

void DirectPort::Write(PortReg reg, uint8_t value) {
  if (open_ && outbCall) outbCall(value, static_cast<uint16_t>(base_ + static_cast<uint16_t>(reg)));
}

// Lowers the same two control lines as Open and leaves the data register alone. It does nothing
// once the port is released, so it has to run before Release, which does not touch the lines.
void DirectPort::SafeStateNow() noexcept {
  if (!open_ || !inbCall || !outbCall) return;
  const uint16_t control = static_cast<uint16_t>(base_ + 2);
  outbCall(static_cast<uint8_t>(inbCall(control) & ~0x03), control);
}

void DirectPort::Release() {
  if (!open_) return;
  // Cleared first, so a second call, such as the destructor's after an explicit Release, does
  // nothing.
  open_ = false;
  if (iopermCall) iopermCall(base_, 3, 0);
}

// Linux grants ioperm access per thread, so a thread other than the one that ran Open has to ask
// for itself. False when the port is already released or the kernel refuses.
bool DirectPort::ReachFromGuardian() {
  return open_ && iopermCall && iopermCall(base_, 3, 1) == 0;
}

std::string DirectPort::Describe() const {
  return "direct I/O at " + HexAddress(base_);
}

}  // namespace vemko
