// A fake ppdev: the system calls of PpdevPort answered as the kernel's ppdev driver answers them,
// with one printer port whose registers are a simulated board. It records every call by name.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/ppdev_port.h"
#include "board/sim_board.h"

namespace vemko::test {

class FakePpdev : public PpdevSys {
 public:
  explicit FakePpdev(SimBoard& board) : board_(board) {}
  int Open(const char* path, int flags) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  int Close(int fd) override;
  // The node, the groups and /proc as the test sets them: by default a node that does not
  // exist, no groups and no /proc.
  int Stat(const char* path, struct stat* st) override;
  bool InGroup(const char* group) override { return groups.count(group) != 0; }
  std::string ProcDir() override { return procDir; }

  // errno for open, or for the named ioctl ("PPCLAIM", ...), instead of success.
  int openError = 0;
  std::map<std::string, int> ioctlError;
  // Another driver (such as lp) registered on the port.
  bool otherDriver = false;
  // What the node's stat gives (none when unset), the process's groups, the root of /proc.
  std::map<std::string, struct stat> nodes;
  std::set<std::string> groups;
  std::string procDir;

  std::vector<std::string> calls;   // "open /dev/parport0", "PPEXCL", ..., "close"
  std::vector<std::string> misuse;  // register access without a claim, an unknown fd, ...
  int OpenFds() const { return static_cast<int>(fds_.size()); }

 private:
  struct Fd {
    bool exclusive = false, claimed = false;
  };
  SimBoard& board_;
  std::map<int, Fd> fds_;
  int nextFd_ = 10;
  uint8_t kernelControl_ = 0;
};

}  // namespace vemko::test
