// A crash cannot wait for the safe end: its handler writes the port's safe state at once, on a
// stack of its own, and the crash then goes on to its default action. Each case crashes a child
// process whose ppdev port reports every control write through a pipe.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
// after sys/ioctl.h, which defines the _IO macros it uses
#include <linux/ppdev.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/ppdev_port.h"
#include "memory_port.h"
#include "platform/signals.h"
#include "recording_port.h"
#include "sim_fixture.h"

namespace vemko::test {
namespace {

constexpr uint16_t kBase = 0x378;

// A ppdev device that writes each control value to a pipe: write(2) only, as a crash handler may.
class PipePpdev : public PpdevSys {
 public:
  explicit PipePpdev(int fd) : fd_(fd) {}
  int Open(const char*, int) override { return 10; }
  int Ioctl(int, unsigned long request, void* arg) override {
    if (request == PPWCONTROL) {
      ssize_t n = ::write(fd_, arg, 1);
      (void)n;
    }
    return 0;
  }
  int Close(int) override { return 0; }

 private:
  int fd_;
};

volatile int depth = 0;

// Runs until the stack is gone.
int Overflow(int n) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(n);
  depth = n;
  if (n < 0) return 0;
  return Overflow(n + 1) + pad[0];
}

struct Crash {
  const char* name;
  int sig;
  void (*crash)();
};

const Crash kCrashes[] = {
    {"stack overflow", SIGSEGV, [] { Overflow(1); }},
    {"abort", SIGABRT, [] { std::abort(); }},
    {"SIGBUS", SIGBUS, [] { std::raise(SIGBUS); }},
    {"SIGFPE", SIGFPE, [] { std::raise(SIGFPE); }},
    {"SIGILL", SIGILL, [] { std::raise(SIGILL); }},
    {"SIGTRAP", SIGTRAP, [] { std::raise(SIGTRAP); }},
    {"SIGSYS", SIGSYS, [] { std::raise(SIGSYS); }},
    {"SIGSEGV sent", SIGSEGV, [] { ::kill(::getpid(), SIGSEGV); }},
};

TEST(CrashHandler, WritesTheSafeStateToThePortAndKeepsTheDefaultAction) {
  for (const Crash& c : kCrashes) {
    SCOPED_TRACE(c.name);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(p[0]);
      PipePpdev sys(p[1]);
      std::string error;
      std::unique_ptr<PpdevPort> port = PpdevPort::Open("/dev/parport0", error, sys);
      if (!port) ::_exit(2);
      UsePort(port.get(), kBase);
      PortWrite(kBase + 2, 0xF3);  // 12 V on RST/VPP, the upper bits set
      InstallCrashHandlers();
      c.crash();
      ::_exit(3);  // not reached
    }
    ::close(p[1]);
    std::string written;
    char buf[64];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) written.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(written, "\xF3\xF0") << "12 V on, then RST/VPP low with the other lines kept";
  }
}

// The other backends' safe state: the lines alone, nothing written to files or logs.
TEST_F(SimTest, SafeStateNowTakesTwelveVoltsOffAtOnce) {
  PortWrite(kBase + 2, 0x03);
  ASSERT_TRUE(board.VppOn());
  clock.Advance(5000);
  PortSafeStateNow();
  EXPECT_EQ(board.ControlRegister(), 0x00);
  EXPECT_TRUE(board.Log().violations.empty());
  clock.Advance(70000);
  EXPECT_EQ(board.VppLongestUs(), 5000u) << "12 V ended where the lines dropped";

  MemoryPort memory;
  memory.control = 0xF7;
  RecordingPort recorder(memory);
  UsePort(&recorder, kBase);
  PortSafeStateNow();
  EXPECT_EQ(memory.control, 0xF4);
  EXPECT_TRUE(recorder.log.empty()) << "nothing allocated in a crash handler";
}

}  // namespace
}  // namespace vemko::test
