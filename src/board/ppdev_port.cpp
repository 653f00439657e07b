/*
 * Drives a printer port through its ppdev device node and explains in words why a port cannot be
 * had. Open gets the descriptor and claims the port; Read and Write then turn each register access
 * into one ioctl, and Release gives the claim and the descriptor back. System calls on the device
 * go through a PpdevSys, so another implementation can stand in for the kernel. When opening or
 * claiming fails, PpdevErrorText combines the errno with what /proc and the node's owner and mode
 * tell. The functions at the end find the node for a base address and recognise USB printers and
 * adapters.
 */
#include "board/ppdev_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
// after sys/ioctl.h, which defines the _IO macros it uses
#include <linux/ppdev.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error_line.h"
#include "platform/numbers.h"

namespace vemko {

namespace {

// Stat and InGroup are not overridden here, so the PpdevSys versions below serve the real system.
class RealSys : public PpdevSys {
 public:
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  int Close(int fd) override { return ::close(fd); }
};

// The character major of USB devices, whose minors 0 to 15 are usblp's printers.
constexpr unsigned kUsbMajor = 180;
constexpr unsigned kUsbPrinterMinors = 16;

// N of an entry "parportN"; none for any other name.
std::optional<unsigned long> ParportNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "parport";
  // "parport0" gives 0, while "parport_pc" passes the prefix test but leaves "_pc", which is no
  // number.
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  return WholeNumber<unsigned long>(name.substr(kPrefix.size()));
}

// A register ioctl interrupted by a signal is repeated: the signal is acted on at the next check.
int Retry(PpdevSys& sys, int fd, unsigned long request, void* arg) {
  int r;
  // Returns straight after the last ioctl, so the caller can still read errno for the cause.
  do r = sys.Ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

PpdevSys& RealPpdevSys() {
  // Built at the first call and kept until the program exits, so a port may hold on to the
  // reference.
  static RealSys sys;
  return sys;
}

int PpdevSys::Stat(const char* path, struct stat* st) {
  return ::stat(path, st);
}

// Asks about the groups this process runs with, not the group database: a user just added to the
// group does not count until a new login.
bool PpdevSys::InGroup(const char* group) {
  const struct group* g = ::getgrnam(group);
  if (!g) return false;
  // Tested separately because getgroups need not list the effective group.
  if (::getegid() == g->gr_gid) return true;
  // A size of 0 asks for the number of groups without storing any.
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  // The second call may return fewer groups than the first counted, or -1, so the search covers
  // just the part that was filled.
  return got > 0 && std::find(groups.begin(), groups.begin() + got, g->gr_gid) != groups.end();
}

namespace {

// The node as the messages compare it with the rules: its name, links followed.
std::string NodeOf(const std::string& device) {
  std::error_code ec;
  // A device that cannot be resolved, for example because it does not exist, comes back as it was
  // given.
  std::filesystem::path real = std::filesystem::canonical(device, ec);
  return ec ? device : real.string();
}

// "vemko (pid 123)" for each other process that has node open, as far as /proc lets us see. A
// program's guardian shares its device and goes with it: it is named only when alone.
std::vector<std::string> ProcessesWith(const std::string& node, const std::string& procDir) {
  std::vector<std::string> found, guardians;
  DIR* d = ::opendir(procDir.c_str());
  if (!d) return found;
  const std::string self = std::to_string(::getpid());
  while (dirent* e = ::readdir(d)) {
    // Entries of /proc that are not process numbers are skipped, and so is this process, which may
    // have the node open itself.
    if (!WholeNumber<unsigned long>(e->d_name) || self == e->d_name) continue;
    const std::string pid = e->d_name;
    std::error_code ec;
    bool has = false;
    // With ec, a directory that cannot be opened, such as that of another user's process, gives an
    // empty loop instead of an exception.
    for (const auto& fd : std::filesystem::directory_iterator(procDir + "/" + pid + "/fd", ec)) {
      std::error_code lec;
      // Each entry in fd is a link to the open file's path, so node must already have its own
      // links followed to compare equal.
      if (std::filesystem::read_symlink(fd.path(), lec).string() == node && !lec) {
        has = true;
        break;
      }
    }
    if (!has) continue;
    // The kernel cuts this name to 15 characters; "vemko-guardian" has 14 and so arrives whole.
    std::ifstream comm(procDir + "/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    (name == "vemko-guardian" ? guardians : found)
        .push_back(PrintableName(name.empty() ? "?" : name) + " (pid " + pid + ")");
  }
  ::closedir(d);
  if (found.empty()) found.swap(guardians);
  // Sorted as text to give a steady message: "vemko (pid 10)" comes before "vemko (pid 9)".
  std::sort(found.begin(), found.end());
  return found;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

// Who the kernel says holds the port, and how to free it; "" when it says nothing.
std::string HolderText(const std::string& device, PpdevSys& sys) {
  const std::string procDir = sys.ProcDir();
  // An empty directory name turns the search off, and the caller falls back on its general text.
  if (procDir.empty()) return "";
  const std::vector<std::string> holders = PortHolders(device, procDir);
  if (holders.empty()) return "";
  std::vector<std::string> said;
  bool ppdev = false;
  for (const std::string& h : holders) {
    if (h == "lp")
      said.push_back("the lp driver holds the port (rmmod lp)");
    else if (h.rfind("ppdev", 0) == 0)
      ppdev = true;
    else
      said.push_back("the driver " + PrintableName(h) + " holds the port");
  }
  // Added once after the loop, however many ppdev entries there were, since the process search
  // covers them all.
  if (ppdev) {
    const std::vector<std::string> programs = ProcessesWith(NodeOf(device), procDir);
    said.push_back(programs.empty() ? "another program has claimed it through ppdev"
                                    : "another program has claimed it: " + Joined(programs));
  }
  return Joined(said);
}

// An open refused to a member of group lp: the node is not what the rule makes it.
std::string UdevText(const std::string& device, PpdevSys& sys) {
  // Each empty return here sends PpdevErrorText back to its advice to join the group, which would
  // mislead someone who is already a member.
  if (!sys.InGroup("lp")) return "";
  struct stat st {};
  if (sys.Stat(device.c_str(), &st) != 0) return "";
  const struct group* lp = ::getgrnam("lp");
  // When group lp can already read and write the node, its mode is not what refused the open.
  if (lp && st.st_gid == lp->gr_gid && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP)) return "";
  const struct passwd* owner = ::getpwuid(st.st_uid);
  const struct group* group = ::getgrgid(st.st_gid);
  char mode[8];
  // Four octal digits at most after the mask, so a mode such as 0600 fits the buffer with its
  // final zero.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "permission denied; you are in group lp, but " + PrintableName(device) + " is " +
         (owner ? owner->pw_name : std::to_string(st.st_uid)) + ":" +
         (group ? group->gr_name : std::to_string(st.st_gid)) + " " + mode +
         ": the udev rule (70-vemko-ppdev.rules) has not been applied to it; apply it with sudo "
         "udevadm control --reload and sudo udevadm trigger --subsystem-match=ppdev";
}

}  // namespace

std::vector<std::string> PortHolders(const std::string& device, const std::string& procDir) {
  std::vector<std::string> holders;
  const std::string name = std::filesystem::path(NodeOf(device)).filename().string();
  // A node not named parportN has no directory to look in, so it yields no holders.
  if (!ParportNumber(name)) return holders;
  const std::string dir = procDir + "/sys/dev/parport/" + name + "/devices";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string h = e.path().filename().string();
    // "active" is the kernel's own entry in this directory, not the name of a driver.
    if (h != "active") holders.push_back(h);
  }
  std::sort(holders.begin(), holders.end());
  return holders;
}

std::string PpdevErrorText(const std::string& device, const char* step, int err, PpdevSys& sys) {
  std::string head = std::string("vemko: cannot ") + step + " " + PrintableName(device) + ": ";
  std::string cause;
  // The same errno means different things at the two steps: ENXIO on open is a missing port, on a
  // claim a port someone else holds.
  const bool open = std::strcmp(step, "open") == 0;
  switch (err) {
    case ENOENT:
      cause = "no such device (is the ppdev module loaded? modprobe ppdev)";
      break;
    case EACCES:
    case EPERM:
      cause = open ? UdevText(device, sys) : "";
      if (cause.empty())
        cause = "permission denied; join group lp (adduser $USER lp, then log in again)";
      break;
    case ENXIO:
    case ENODEV:
      cause = open ? "" : HolderText(device, sys);
      if (cause.empty())
        cause = open ? "no such printer port"
                     : "another driver such as lp holds the port (rmmod lp), or another program "
                       "has claimed it";
      break;
    case EBUSY:
      cause = "the port is busy: another program is using it";
      break;
    case ENOTTY:
    case EINVAL:
      cause = "not a ppdev printer port device";
      break;
    default:
      cause = std::strerror(err);
      break;
  }
  return head + cause + kTrySim;
}

std::unique_ptr<PpdevPort> PpdevPort::Open(const std::string& device, Error* err, PpdevSys& sys) {
  int fd = sys.Open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    FailWith(err, PpdevErrorText(device, "open", errno, sys));
    return nullptr;
  }
  // Exclusive first: once claimed without it, another driver could share the port.
  const struct {
    unsigned long request;
    const char* name;
  } steps[] = {{PPEXCL, "claim"}, {PPCLAIM, "claim"}};
  for (const auto& s : steps) {
    if (sys.Ioctl(fd, s.request, nullptr) < 0) {
      // The message is made before Close, which could change errno.
      FailWith(err, PpdevErrorText(device, s.name, errno, sys));
      sys.Close(fd);
      return nullptr;
    }
  }
  // From here the object owns the descriptor, and Release closes it.
  return std::unique_ptr<PpdevPort>(new PpdevPort(device, fd, sys));
}

PpdevPort::~PpdevPort() {
  Release();
}

uint8_t PpdevPort::Read(PortReg reg) {
  // All ones is also the answer after Release or after the first failure, with no further ioctl.
  if (fd_ < 0 || failed_) return 0xFF;
  unsigned char v = 0xFF;
  unsigned long request = reg == PortReg::Data     ? PPRDATA
                          : reg == PortReg::Status ? PPRSTATUS
                                                   : PPRCONTROL;
  if (Retry(sys_, fd_, request, &v) < 0) {
    Failed(reg == PortReg::Data     ? "PPRDATA"
           : reg == PortReg::Status ? "PPRSTATUS"
                                    : "PPRCONTROL",
           errno);
    return 0xFF;
  }
  return v;
}

void PpdevPort::Write(PortReg reg, uint8_t value) {
  // The status register is an input, so a write to it is dropped.
  if (fd_ < 0 || failed_ || reg == PortReg::Status) return;
  unsigned char v = value;
  // Remembered before the ioctl, so that SafeStateNow works from the newest value even if it is
  // called while this write is under way.
  if (reg == PortReg::Control) control_ = value;
  if (Retry(sys_, fd_, reg == PortReg::Data ? PPWDATA : PPWCONTROL, &v) < 0)
    Failed(reg == PortReg::Data ? "PPWDATA" : "PPWCONTROL", errno);
}

// A device that stops answering must not look like a board that took every byte.
void PpdevPort::Failed(const char* request, int err) {
  // Nothing here clears this again: Read and Write stop at it, so one failure gives one report
  // rather than one per access.
  failed_ = true;
  problem_ = "vemko: " + PrintableName(device_) + " stopped answering (" + request + ": " +
             std::strerror(err) + "); the board reads as not connected from here on";
  NotePortProblem(problem_);
}

void PpdevPort::SafeStateNow() noexcept {
  if (fd_ < 0) return;
  // Clears the two lowest control bits and keeps the rest as last written: 0x0F becomes 0x0C. The
  // port is not read for this.
  unsigned char v = static_cast<unsigned char>(control_ & ~0x03);
  // Restored afterwards, so code interrupted between a failed call and its look at errno still
  // sees its own error.
  int saved = errno;
  Retry(sys_, fd_, PPWCONTROL, &v);
  errno = saved;
}

void PpdevPort::Release() {
  if (fd_ < 0) return;
  // Must come before Close, as it needs the descriptor. Setting fd_ to -1 then makes a second
  // call, such as the destructor's, do nothing.
  sys_.Ioctl(fd_, PPRELEASE, nullptr);
  sys_.Close(fd_);
  fd_ = -1;
}

std::string FindPpdevForBase(uint16_t base, const std::string& procDir, const std::string& devDir,
                             bool* anyPort) {
  if (anyPort) *anyPort = false;
  DIR* d = ::opendir(procDir.c_str());
  if (!d) return "";
  std::vector<std::pair<unsigned long, std::string>> ports;
  while (dirent* e = ::readdir(d)) {
    if (std::optional<unsigned long> n = ParportNumber(e->d_name))
      ports.emplace_back(*n, e->d_name);
  }
  ::closedir(d);
  // Lets the caller tell "no printer port at all" from "none at this base", which both return an
  // empty string.
  if (anyPort) *anyPort = !ports.empty();
  std::string found;
  unsigned long foundNumber = 0;
  for (const auto& [number, name] : ports) {
    std::ifstream f(procDir + "/" + name + "/base-addr");
    unsigned long first = 0;
    // The file holds decimal numbers, of which the first is the base: 888 matches 0x378. An
    // unreadable file rules the port out.
    if (!(f >> first) || first != base) continue;
    // The lowest-numbered port wins when two claim the same base.
    if (found.empty() || number < foundNumber) {
      found = name;
      foundNumber = number;
    }
  }
  return found.empty() ? "" : devDir + "/" + found;
}

namespace {

bool AllDigits(const std::string& s, size_t from) {
  // At least one digit must follow from, so "lp0" passes with from = 2 and a bare "lp" does not.
  return s.size() > from && s.find_first_not_of("0123456789", from) == std::string::npos;
}

// usblp's names: usb/lpN under /dev, or usblpN of older systems.
bool UsbPrinterName(const std::filesystem::path& p) {
  std::string name = p.filename().string();
  // The parent directory decides for the short name: /dev/usb/lp0 matches, but /dev/lp0 does not.
  return (p.parent_path().filename() == "usb" && name.rfind("lp", 0) == 0 && AllDigits(name, 2)) ||
         (name.rfind("usblp", 0) == 0 && AllDigits(name, 5));
}

}  // namespace

bool IsUsbPrinterDevice(const std::string& device) {
  namespace fs = std::filesystem;
  // The name alone is enough, so a printer that is not plugged in is still recognised. Next comes
  // the name behind any links, and last the device numbers, which catch a node under any other
  // name.
  if (UsbPrinterName(device)) return true;
  std::error_code ec;
  fs::path real = fs::canonical(device, ec);
  if (!ec && UsbPrinterName(real)) return true;
  struct stat st;
  return ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
         major(st.st_rdev) == kUsbMajor && minor(st.st_rdev) < kUsbPrinterMinors;
}

PpdevDriver DriverOfPpdev(const std::string& device, const std::string& sysDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path node = fs::canonical(device, ec);
  if (ec) node = device;
  fs::path link = fs::path(sysDir) / "class/ppdev" / node.filename() / "device";
  fs::path parent = fs::canonical(link, ec);
  // Without a sysfs entry the result stays at its defaults.
  if (ec) return {};
  PpdevDriver d;
  // Looks for a path component that begins with "usb", as in /sys/devices/.../usb1/1-2.
  d.usb = (parent.string() + "/").find("/usb") != std::string::npos;
  // The last part of the link's target is the driver's name. If the link cannot be read, the name
  // stays as it was and the usb answer still stands.
  fs::path driver = fs::read_symlink(link / "driver", ec);
  if (!ec) d.name = driver.filename().string();
  return d;
}

}  // namespace vemko
