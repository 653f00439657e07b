// A crash cannot wait for the safe end: its handler writes the port's safe state at once, on a
// stack of its own, and the crash then goes on to its default action. Each case crashes a child
// process whose ppdev port reports every control write through a pipe.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
// after sys/ioctl.h, which defines the _IO macros it uses
#include <linux/ppdev.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A crashing child writes no core file: the machine's core handler (a pipe to a collector, a
// file in the build tree) would only add time, which a loaded machine can make long.
void NoCoreFile() {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// Runs child in a forked process with the write end of a pipe (the port's bytes go there), and
// gives back what it wrote and how it ended.
struct ChildEnd {
  std::string written;
  int status = 0;
};
ChildEnd RunChild(const std::function<void(int fd)>& child) {
  ChildEnd end;
  int p[2];
  if (::pipe(p) != 0) {
    ADD_FAILURE() << "pipe";
    return end;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    NoCoreFile();
    child(p[1]);
    ::_exit(3);  // not reached
  }
  ::close(p[1]);
  char buf[64];
  ssize_t n;
  while ((n = ::read(p[0], buf, sizeof buf)) > 0) end.written.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  if (pid < 0 || ::waitpid(pid, &end.status, 0) != pid) ADD_FAILURE() << "fork or waitpid";
  return end;
}

TEST(CrashHandler, WritesTheSafeStateToThePortAndKeepsTheDefaultAction) {
  for (const Crash& c : kCrashes) {
    SCOPED_TRACE(c.name);
    ChildEnd end = RunChild([&c](int fd) {
      PipePpdev sys(fd);
      Error error;
      std::unique_ptr<PpdevPort> port = PpdevPort::Open("/dev/parport0", &error, sys);
      if (!port) ::_exit(2);
      UsePort(port.get(), kBase);
      PortWrite(kBase + 2, 0xF3);  // 12 V on RST/VPP, the upper bits set
      if (!InstallCrashHandlers(&error)) ::_exit(4);
      c.crash();
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit code " << WEXITSTATUS(end.status);
    EXPECT_EQ(WTERMSIG(end.status), c.sig);
    EXPECT_EQ(end.written, "\xF3\xF0") << "12 V on, then RST/VPP low with the other lines kept";
  }
}

// A safe state that itself crashes (a ppdev call that raises SIGBUS, once armed).
class FaultingPpdev : public PipePpdev {
 public:
  using PipePpdev::PipePpdev;
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int r = PipePpdev::Ioctl(fd, request, arg);
    if (armed) std::raise(SIGBUS);
    return r;
  }
  bool armed = false;
};

// The handler is entered once: a crash while it writes the safe state waits, and the safe state is
// not written again.
TEST(CrashHandler, WritesTheSafeStateOnceWhenItCrashesItself) {
  ChildEnd end = RunChild([](int fd) {
    FaultingPpdev sys(fd);
    Error error;
    std::unique_ptr<PpdevPort> port = PpdevPort::Open("/dev/parport0", &error, sys);
    if (!port || !InstallCrashHandlers(&error)) ::_exit(2);
    UsePort(port.get(), kBase);
    PortWrite(kBase + 2, 0x03);
    sys.armed = true;
    std::abort();
  });
  ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit code " << WEXITSTATUS(end.status);
  EXPECT_TRUE(WTERMSIG(end.status) == SIGABRT || WTERMSIG(end.status) == SIGBUS)
      << WTERMSIG(end.status);
  EXPECT_EQ(end.written, std::string("\x03\x00", 2)) << "12 V on, then the safe state once";
}

// A fault the kernel sent is not raised again: the handler returns and the faulting instruction
// faults once more with the default action, so that the process ends (and dumps its core) at the
// real address. A tracer sees each signal on its way to the child.
TEST(CrashHandler, AFaultComesAgainAtItsOwnAddress) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    NoCoreFile();
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
    std::raise(SIGSTOP);  // the tracer is ready
    MemoryPort memory;
    UsePort(&memory, kBase);
    PortWrite(kBase + 2, 0x03);
    Error error;
    if (!InstallCrashHandlers(&error)) ::_exit(3);
    volatile int* volatile bad = reinterpret_cast<volatile int*>(0x10);
    *bad = 1;
    ::_exit(4);  // not reached
  }
  struct Seen {
    int sig, code;
    void* addr;
  };
  std::vector<Seen> seen;
  int status = 0;
  for (int stops = 0; stops < 20; ++stops) {
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (!WIFSTOPPED(status)) break;
    siginfo_t info{};
    ::ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info);
    int sig = WSTOPSIG(status);
    if (sig != SIGSTOP) seen.push_back({sig, info.si_code, info.si_addr});
    ::ptrace(PTRACE_CONT, pid, nullptr,
             reinterpret_cast<void*>(static_cast<long>(sig == SIGSTOP ? 0 : sig)));
  }
  if (!WIFSIGNALED(status) && !WIFEXITED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the child did not end";
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  ASSERT_EQ(seen.size(), 2u) << "the fault, then the fault again";
  for (const Seen& s : seen) {
    EXPECT_EQ(s.sig, SIGSEGV);
    EXPECT_GT(s.code, 0) << "sent by the kernel, not raised";
    EXPECT_EQ(s.addr, reinterpret_cast<void*>(0x10));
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
