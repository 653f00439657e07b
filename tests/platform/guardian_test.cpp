// The guardian powers the board down when the program is killed where no handler runs, and leaves
// it alone after a normal end. Each test forks a "program" that binds the simulated board (whose
// lines live in shared memory, so this process sees what the guardian does to them).
#include "platform/guardian.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "board/direct_port.h"
#include "board/ppdev_port.h"
#include "board_port.h"
#include "fake_ppdev.h"
#include "platform/port_trace.h"
#include "proc_status.h"
#include "sim_fixture.h"
#include "test_seed.h"

namespace vemko::test {
namespace {

constexpr uint16_t kBase = 0x378;

class GuardianTest : public SimTest {
 protected:
  void TearDown() override {
    SetGuardianEnabled(false);
    SimTest::TearDown();
  }

  // Runs body in a forked program that has bound the board with a guardian, and returns how that
  // program ended. A body that returns is killed with SIGKILL, as kill -9 would.
  int RunProgram(const std::function<void()>& body, PortResolver resolver = nullptr,
                 const std::function<void()>& before = nullptr) {
    pid_t pid = StartProgram(body, std::move(resolver), before);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  // before runs in the program before the port is bound (the guardian then shares what it opened).
  pid_t StartProgram(const std::function<void()>& body, PortResolver resolver = nullptr,
                     const std::function<void()>& before = nullptr) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (before) before();
      SetGuardianEnabled(true);
      // The fixture's board is not let go first (that would write the log the test waits for).
      UsePort(nullptr, 0);
      SetPortResolver(resolver ? resolver : [this](uint16_t) {
        return std::unique_ptr<PortBackend>(new BoardPort(board));
      });
      BindPort(kBase);
      if (GuardianPid() < 0) ::_exit(3);
      body();
      ::raise(SIGKILL);
      ::_exit(4);
    }
    return pid;
  }

  // The guardian is a grandchild: its end shows only in what it leaves, so wait for that, bounded.
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

TEST_F(GuardianTest, PowersTheBoardDownAfterKill9AtRandomMoments) {
  const unsigned seed = TestSeed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 8; ++round) {
    const int accesses = 1 + static_cast<int>(rng() % 200);
    const unsigned roundSeed = static_cast<unsigned>(rng());
    SCOPED_TRACE("round " + std::to_string(round) + " after " + std::to_string(accesses) +
                 " accesses, seed " + std::to_string(seed));
    board = SimBoard(SimChip::C2051);
    std::filesystem::remove(Path("board.log"));
    board.KeepLogIn(Path("board.log"));
    // The same walk here and in the program, so that its last data byte is known.
    std::mt19937 walk(roundSeed);
    uint8_t lastData = 0, lastControl = 0;
    for (int i = 0; i < accesses; ++i) {
      uint8_t v = static_cast<uint8_t>(walk());
      if (walk() % 4 == 0)
        lastControl = v;
      else
        lastData = v;
    }
    lastControl |= 0x03;  // 12 V on at the end, the worst moment
    int status = RunProgram([&] {
      std::mt19937 w(roundSeed);
      for (int i = 0; i < accesses; ++i) {
        uint8_t v = static_cast<uint8_t>(w());
        if (w() % 4 == 0)
          PortWrite(kBase + 2, v);
        else
          PortWrite(kBase, v);
      }
      PortWrite(kBase + 2, lastControl);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(WaitFor([&] { return FileExists("board.log"); })) << "the guardian wrote no log";
    std::string log = ReadFile("board.log");
    EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("VppLeftOn"), std::string::npos) << log;
    EXPECT_EQ(board.ControlRegister(), lastControl & ~0x03) << "only bits 1..0 cleared";
    EXPECT_EQ(board.DataRegister(), lastData) << "the data register as the safe end leaves it";
  }
}

TEST_F(GuardianTest, LeavesTheBoardAloneAfterANormalEnd) {
  board.KeepLogIn(Path("board.log"));
  int status = RunProgram([&] {
    PortWrite(kBase + 2, 0x03);
    ShutdownPort();
    // The guardian has been dismissed: lines set now stay as they are.
    board.Write(PortReg::Control, 0x03);
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(board.ControlRegister(), 0x03);
  EXPECT_NE(ReadFile("board.log").find("\ncontrol 00\n"), std::string::npos)
      << "the program's own safe end wrote the log";
}

// In a session of its own, deaf to the terminal's signals, with nothing open but /dev/null, its
// socket and the program's state in /proc; after the program has gone it ends too.
TEST_F(GuardianTest, KeepsToItselfAndEndsWithTheProgram) {
  board.KeepLogIn(Path("board.log"));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int status = RunProgram([&] {
    pid_t g = GuardianPid();
    bool ok = ::getsid(g) == g && ::getpgid(g) != ::getpgid(0);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP}) ok = ok && ::kill(g, sig) == 0;
    // Still there, and still in charge, once the signals have been delivered.
    for (int i = 0; i < 50 && ok; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string fds = "/proc/" + std::to_string(g) + "/fd";
    int open = 0;
    const std::string stat = "/proc/" + std::to_string(::getpid()) + "/stat";
    for (const auto& e : std::filesystem::directory_iterator(fds)) {
      std::string target = std::filesystem::read_symlink(e.path()).string();
      int n = std::stoi(e.path().filename().string());
      ok =
          ok && (n < 3 ? target == "/dev/null" : target.rfind("socket:", 0) == 0 || target == stat);
      ++open;
    }
    ok = ok && open == 5;
    char c = ok ? 'y' : 'n';
    (void)!::write(pipeFds[1], &c, 1);
    (void)!::write(pipeFds[1], &g, sizeof g);
    PortWrite(kBase + 2, 0x03);
  });
  ::close(pipeFds[1]);
  char c = 0;
  pid_t g = -1;
  ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
  ASSERT_EQ(::read(pipeFds[0], &g, sizeof g), static_cast<ssize_t>(sizeof g));
  ::close(pipeFds[0]);
  EXPECT_EQ(c, 'y') << "a session of its own, the terminal's signals ignored, only /dev/null, its "
                       "socket and the program's state open";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  ASSERT_TRUE(WaitFor([&] { return FileExists("board.log"); }));
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  // Gone (or a zombie of whoever adopted it) a moment later.
  EXPECT_TRUE(WaitFor([&] {
    const char state = StateOf(g);
    return state == 0 || state == 'Z';
  }));
}

// A program stopped with 12 V on (SIGSTOP, which no handler sees) has its board powered down by
// the guardian while it stays stopped; continued, it makes no access: the step has failed.
TEST_F(GuardianTest, TakesTheBoardDownUnderAStoppedProgram) {
  board.KeepLogIn(Path("board.log"));
  pid_t pid = StartProgram([] {
    PortWrite(kBase, 0x5A);
    PortWrite(kBase + 2, 0x03);
    ::raise(SIGSTOP);
    // No control write puts 12 V back, no data write goes through, no read answers.
    PortWrite(kBase + 2, 0x03);
    PortWrite(kBase, 0xA5);
    const bool ok = PortRead(kBase + 1) == 0xFF && !PortConnected() &&
                    TakePortProblem() == kStoppedPowered && PortProblemReason() == kStoppedPowered;
    ::_exit(ok ? 0 : 5);
  });
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  // The log is written while the program stays stopped.
  std::string log;
  EXPECT_TRUE(WaitFor([&] {
    return FileExists("board.log") &&
           (log = ReadFile("board.log")).find("\ntaken-down 1\n") != std::string::npos;
  })) << "no power-down: "
      << log;
  EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  ::kill(pid, SIGCONT);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  EXPECT_EQ(board.DataRegister(), 0x5A);
  EXPECT_EQ(board.Summary().vppOnCount, 1u);
  EXPECT_EQ(board.Summary().takenDown, 1u);
}

// The board behind a port at which the program is killed in the middle of one access (the
// guardian, which shares the port, passes).
pid_t killedProgram = -1;
class KilledIn : public BoardPort {
 public:
  KilledIn(SimBoard& board, int access) : BoardPort(board), left_(access) {}
  uint8_t Read(PortReg reg) override {
    Count();
    return BoardPort::Read(reg);
  }
  void Write(PortReg reg, uint8_t value) override {
    Count();
    BoardPort::Write(reg, value);
  }

 private:
  void Count() {
    if (::getpid() == killedProgram && --left_ == 0) ::raise(SIGKILL);
  }
  int left_;
};

// Every line of a trace whole: it ends in a newline, and each is an access, an attempted one or
// a comment.
::testing::AssertionResult WholeLines(const std::string& trace) {
  if (trace.empty() || trace.back() != '\n') return ::testing::AssertionFailure() << "torn end";
  std::istringstream in(trace);
  std::string l;
  while (std::getline(in, l)) {
    std::istringstream words(l);
    std::string t, rw, reg, value, seq, rest;
    words >> t >> rw >> reg >> value >> seq;
    std::getline(words, rest);
    const bool access = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos &&
                        (rw == "r" || rw == "w") &&
                        (reg == "data" || reg == "status" || reg == "control") &&
                        value.size() == 2 && !seq.empty() &&
                        (rest.empty() || rest == " attempted" || rest.rfind(" +", 0) == 0);
    if (!access && l.rfind("# ", 0) != 0) return ::testing::AssertionFailure() << "line: " << l;
  }
  return ::testing::AssertionSuccess();
}

// An access that a kill -9 cuts short is in the trace, marked as attempted, before the guardian's
// lines; every line is whole.
TEST_F(GuardianTest, AnAccessCutShortByAKillIsTracedAsAttempted) {
  const struct {
    const char* sequence;
    std::function<void()> access;
    const char* line;
  } cases[] = {
      {"ShiftOutByte", [] { PortWrite(kBase, 0x5A); }, " w data 5A ShiftOutByte attempted\n"},
      {"WaitReady", [] { PortRead(kBase + 1); }, " r status -- WaitReady attempted\n"},
      {"PulseProg", [] { PortWrite(kBase + 2, 0x03); }, " w control 03 PulseProg attempted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove(Path("t.trace"));
    std::filesystem::remove(Path("board.log"));
    board.KeepLogIn(Path("board.log"));
    int status = RunProgram(
        [&] {
          PortWrite(kBase + 2, 0x02);
          for (int i = 0; i < 3; ++i) PortRead(kBase + 1);
          PortSequence named(c.sequence);
          c.access();  // the fifth access: killed in it
          ::_exit(6);
        },
        [this](uint16_t) { return std::unique_ptr<PortBackend>(new KilledIn(board, 5)); },
        [this] {
          killedProgram = ::getpid();
          Error error;
          if (!OpenPortTrace(Path("t.trace"), &error)) ::_exit(7);
        });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(WaitFor([&] { return FileExists("board.log"); })) << "the guardian wrote no log";
    const std::string trace = ReadFile("t.trace");
    EXPECT_TRUE(WholeLines(trace)) << trace;
    const size_t cut = trace.find(c.line);
    ASSERT_NE(cut, std::string::npos) << trace;
    EXPECT_NE(trace.find(" r control ", cut), std::string::npos) << trace;
    EXPECT_NE(trace.find(" w control 00 Guardian\n", cut), std::string::npos) << trace;
    EXPECT_NE(trace.find(" r status 7F -\n"), std::string::npos) << trace;
  }
}

// A trace to a FIFO whose reader takes nothing: after a kill -9 the guardian powers the board
// down, gives the trace up after a bounded wait and lets the port go; what went into the FIFO is
// whole lines.
TEST_F(GuardianTest, AFifoNobodyReadsDoesNotHoldTheGuardian) {
  board.KeepLogIn(Path("board.log"));
  const std::string fifo = Path("trace.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  int status = RunProgram(
      [] {
        PortWrite(kBase + 2, 0x02);
        for (int i = 0; i < 2000; ++i) PortWrite(kBase, static_cast<uint8_t>(i));
        PortWrite(kBase + 2, 0x03);
      },
      nullptr,
      [&] {
        ::close(reader);
        Error error;
        if (!OpenPortTrace(fifo, &error)) ::_exit(7);
      });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const bool released = WaitFor([&] { return FileExists("board.log"); });
  std::string got;
  char buf[8192];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  ::close(reader);  // a guardian still held in a write gets EPIPE now
  EXPECT_TRUE(released) << "the port not let go: the guardian is held by the trace";
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  EXPECT_GT(got.size(), 0u);
  EXPECT_TRUE(WholeLines(got)) << got.substr(got.size() > 300 ? got.size() - 300 : 0);
}

// With the board down the guardian does not look: a program stopped then (as Ctrl+Z stops it)
// goes on as it was.
TEST_F(GuardianTest, AStopWithTheBoardDownIsLeftAlone) {
  pid_t pid = StartProgram([this] {
    PortWrite(kBase + 2, 0x03);
    PortWrite(kBase + 2, 0x00);
    ::raise(SIGSTOP);
    // Its end without the safe end has the guardian power the board down: looked at before.
    PortWrite(kBase + 2, 0x02);
    ::_exit(PortConnected() && (board.ControlRegister() & 3) == 2 ? 0 : 5);
  });
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  // Several of the guardian's looks' time.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ::kill(pid, SIGCONT);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(board.Summary().takenDown, 0u);
}

// A program run under a tracer stops at every system call for a moment (state t), and goes on:
// it is not taken for a stopped one.
TEST_F(GuardianTest, ATracersStopsAtSystemCallsAreNoStop) {
  pid_t pid = StartProgram([] {
    PortWrite(kBase + 2, 0x03);
    for (int i = 0; i < 300; ++i) {
      PortWrite(kBase, static_cast<uint8_t>(i));
      (void)::getppid();  // a system call, as a ppdev access makes
    }
    ::_exit(PortConnected() ? 0 : 5);
  });
  ASSERT_EQ(::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr), 0) << std::strerror(errno);
  int status = 0;
  for (;;) {
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    // Each stop held long enough that the guardian's looks find the program in one.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(board.Summary().takenDown, 0u);
}

// Through ppdev, the guardian works the open device it shares with the program.
TEST_F(GuardianTest, PowersDownAPpdevPort) {
  FakePpdev fake(board);
  int status = RunProgram([] { PortWrite(kBase + 2, 0x03); },
                          [&fake](uint16_t) -> std::unique_ptr<PortBackend> {
                            Error error;
                            return PpdevPort::Open("/dev/parport0", &error, fake);
                          });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(WaitFor([&] { return (board.ControlRegister() & 3) == 0; }))
      << "control " << int(board.ControlRegister());
}

// Direct I/O asks for the permission again in the guardian; without it there is no guardian, and
// the program says so.
pid_t programPid = -1;
int IopermOnlyInProgram(unsigned long, unsigned long, int) {
  if (::getpid() == programPid) return 0;
  errno = EPERM;
  return -1;
}

uint8_t registers[3];
uint8_t FakeInb(uint16_t port) {
  return registers[port - kBase];
}
void FakeOutb(uint8_t value, uint16_t port) {
  registers[port - kBase] = value;
}

TEST_F(GuardianTest, ADirectPortTheGuardianCannotReachIsSaid) {
  programPid = ::getpid();
  SetIopermCall(IopermOnlyInProgram);
  SetPortIoCalls(FakeInb, FakeOutb);
  SetGuardianEnabled(true);
  Error error;
  auto port = DirectPort::Open(kBase, &error, {Path("proc"), Path("sys"), Path("lockdown")});
  ASSERT_TRUE(port) << error.line;
  EXPECT_FALSE(StartGuardian(*port));
  EXPECT_EQ(GuardianPid(), -1);
  EXPECT_NE(TakePortProblem().find("no guardian"), std::string::npos);
}

}  // namespace
}  // namespace vemko::test
