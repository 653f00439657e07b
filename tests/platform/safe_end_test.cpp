// Every end leaves the board powered down and the port released before anything is printed: a
// signal at any moment of programming, in a wait or in the erase wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/sim_state.h"
#include "link/pattern.h"
#include "link/pulses.h"
#include "link/sequences.h"
#include "ops/program.h"
#include "platform/console.h"
#include "platform/output.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "proc_status.h"
#include "sim_fixture.h"
#include "state/state.h"

namespace vemko::test {
namespace {

constexpr uint16_t kBase = 0x378;

// Passes accesses on to the board and raises a real signal at one of them.
class SignalAtAccess : public PortBackend {
 public:
  SignalAtAccess(SimBoard& board, long at, int sig) : board_(board), at_(at), sig_(sig) {}
  uint8_t Read(PortReg reg) override {
    Count();
    return board_.Read(reg);
  }
  void Write(PortReg reg, uint8_t value) override {
    Count();
    board_.Write(reg, value);
  }
  void Release() override { board_.Release(); }
  std::string Describe() const override { return board_.Describe(); }
  bool vppOnAtSignal = false;

 private:
  void Count() {
    if (++n_ == at_) {
      vppOnAtSignal = board_.VppOn();
      std::raise(sig_);
    }
  }
  SimBoard& board_;
  long n_ = 0, at_;
  int sig_;
};

class RecordingPresenter : public Presenter {
 public:
  void Present() override {}
  void PresentIfDue() override {}
  void ShowCursorAt(int, int) override {}
  void Restore() override { restoredWithControl = board->ControlRegister(); }
  SimBoard* board = nullptr;
  int restoredWithControl = -1;
};

// Sends a signal to the test's thread from another thread once the test's thread, armed, sleeps
// in the kernel (a wait, a blocked write), so that the signal arrives in the middle of it however
// slow the machine is. Should the sleep go on after the signal, unstick runs after a minute, so
// that the test fails instead of hanging.
class SignalWhileAsleep {
 public:
  SignalWhileAsleep(int sig, std::function<void()> unstick)
      : self_(pthread_self()), tid_(gettid()), unstick_(std::move(unstick)) {
    thread_ = std::thread([this, sig] {
      while (!armed_ || !Asleep()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pthread_kill(self_, sig);
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_cv_.wait_for(lock, std::chrono::minutes(1), [this] { return done_; })) unstick_();
    });
  }
  ~SignalWhileAsleep() {
    Done();
    thread_.join();
  }
  // Call just before the call that is to sleep.
  void Arm() { armed_ = true; }
  void Done() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
  }

 private:
  // State S in /proc: asleep and interruptible.
  bool Asleep() const {
    return StateIn(std::string("/proc/self/task/").append(std::to_string(tid_)).append("/stat")) ==
           'S';
  }
  pthread_t self_;
  pid_t tid_;
  std::function<void()> unstick_;
  std::atomic<bool> armed_{false};
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

class SafeEndTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Error error;
    ASSERT_TRUE(InstallSignalHandlers(&error)) << error.line;
  }
  void TearDown() override {
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
    SetPresenter(nullptr);
    SimTest::TearDown();
  }
  // Programs count bytes the way programming does, with 12 V on from the first pulse.
  static void ProgramBytes(int count) {
    PowerUp(kBase);
    EnterWriteMode(kBase);
    for (int i = 0; i < count; ++i) {
      ShiftOutByte(kBase, static_cast<uint8_t>(i));
      StepControl(kBase, "xxxxxx11");
      PulseProg(kBase);
      while (!(PortRead(kBase + 1) & 0x20)) {
      }
      NextAddress(kBase);
    }
    PowerOff(kBase);
  }
};

TEST_F(SafeEndTest, SignalDuringWriteModeStepsLeavesVppOffAndThePortReleased) {
  struct Case {
    int sig;
    long at;  // port access at which the signal arrives
  } cases[] = {{SIGINT, 5000},   {SIGTERM, 20001}, {SIGHUP, 33333},
               {SIGPIPE, 12345}, {SIGQUIT, 7777},  {SIGTERM, 47}};
  for (const Case& c : cases) {
    board = SimBoard();
    Error error;
    ASSERT_TRUE(SaveSimState(Path("chip.sim"), board.ChipState(), &error));
    board.KeepStateIn(Path("chip.sim"));
    SignalAtAccess port(board, c.at, c.sig);
    UsePort(&port, kBase);
    RecordingPresenter presenter;
    presenter.board = &board;
    SetPresenter(&presenter);
    ClearInterrupt();

    EXPECT_EQ(ExitCodeOf([] { ProgramBytes(2048); }), 128 + c.sig) << c.at;
    bool vppWasOn = port.vppOnAtSignal;
    EXPECT_EQ(vppWasOn, c.at > 100) << "the case must catch 12 V on (or, early, not yet on)";
    EXPECT_LT(board.Log().Count(SimOpKind::Program), 2048);
    RunSafeEnd();
    EXPECT_EQ(board.ControlRegister() & 3, 0) << c.at;
    EXPECT_FALSE(board.VppOn());
    EXPECT_FALSE(board.Log().Has(SimViolationKind::VppLeftOn));
    EXPECT_EQ(presenter.restoredWithControl & 3, 0) << "terminal given back after the power-down";

    // Released: the bytes programmed so far are in the state file (read once the signal is
    // dealt with, as a pending one would end the read).
    ClearInterrupt();
    SimChipState saved;
    bool found = false;
    ASSERT_TRUE(LoadSimState(Path("chip.sim"), saved, found, &error));
    EXPECT_EQ(saved.flash, board.Flash()) << c.at;
  }
}

// Every kind of end, each with 12 V on, goes through the one exit path: powered down, released
// and the terminal given back before the code and the message come back to be printed.
TEST_F(SafeEndTest, EveryEndGoesThroughTheSafeEnd) {
  struct Case {
    const char* name;
    void (*end)();
    int code;
    std::string message;
  } cases[] = {
      {"ExitProgram", [] { ExitProgram(0); }, 0, ""},
      {"file error",
       [] { FatalError(2, "vemko: error 2: cannot open 'a.bin': No such file or directory"); }, 2,
       "vemko: error 2: cannot open 'a.bin': No such file or directory"},
      {"signal",
       [] {
         RaiseInterrupt(SIGHUP);
         PortRead(kBase + 1);
       },
       128 + SIGHUP, ""},
      {"exception", [] { throw std::runtime_error("no room"); }, 1,
       "vemko: internal error: no room"},
      {"anything thrown", [] { throw 42; }, 1, "vemko: internal error"},
      {"returned", [] {}, 0, ""},
  };
  for (const Case& c : cases) {
    board = SimBoard();
    std::remove(Path("chip.sim").c_str());
    board.KeepStateIn(Path("chip.sim"));
    RecordingPresenter presenter;
    presenter.board = &board;
    SetPresenter(&presenter);
    ClearInterrupt();
    ProgramEnd end = RunToSafeEnd([&c] {
      PowerUp(kBase);
      EnterWriteMode(kBase);
      ShiftOutByte(kBase, 0x00);
      StepControl(kBase, "xxxxxx11");
      PulseProg(kBase);
      c.end();
    });
    EXPECT_EQ(end.code, c.code) << c.name;
    EXPECT_EQ(end.message, c.message) << c.name;
    EXPECT_EQ(board.ControlRegister() & 3, 0) << c.name;
    EXPECT_FALSE(board.Log().Has(SimViolationKind::VppLeftOn)) << c.name;
    EXPECT_EQ(presenter.restoredWithControl & 3, 0) << c.name;
    EXPECT_NE(ReadFile("chip.sim").find("\n0000: 00 FF"), std::string::npos)
        << c.name << ": saved on release";
  }
  ClearInterrupt();
}

// A virtual clock on which SIGTERM arrives at a given time: at a port access, a reading of the
// time of day or inside a wait that passes it.
class SignalAfter : public VirtualClock {
 public:
  explicit SignalAfter(uint64_t us) : at_(us) {}
  TimeOfDay Now() override {
    Check();
    return VirtualClock::Now();
  }
  void OnBusAccess() override {
    VirtualClock::OnBusAccess();
    Check();
  }
  void WaitUs(uint64_t us) override {
    if (!sent_ && NowUs() + us >= at_) {
      Advance(at_ - NowUs());
      Check();
    }
    VirtualClock::WaitUs(us);
  }

 private:
  void Check() {
    if (NowUs() >= at_ && !sent_) {
      sent_ = true;
      std::raise(SIGTERM);
    }
  }
  uint64_t at_;
  bool sent_ = false;
};

// The chip operations themselves, interrupted where 12 V is on: programming, the erase pulse and
// the lock-bit pulses.
TEST_F(SafeEndTest, SignalInTheChipOperations) {
  State.PortBase = kBase;
  State.McuSize = 2048;
  State.Interactive = 0;
  State.ShowMessages = 0;
  SetConsoleMode(ConsoleMode::Stream);
  for (size_t i = 0; i < 2048; ++i) State.Image[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* name;
    void (*op)();
    uint64_t signalUs;
  } cases[] = {
      {"ProgramMcu", [] { ProgramMcu(); }, 500000},
      {"ChipErase", [] { ChipErase(kBase); }, 150000},
      {"WriteLockBit1", [] { WriteLockBit1(kBase); }, 400000},
      {"WriteLockBit2", [] { WriteLockBit2(kBase); }, 400000},
  };
  for (const Case& c : cases) {
    board = SimBoard();
    board.SetLockBits(false, false);
    board.Flash()[2047] = 0x00;
    SignalAfter at(c.signalUs);
    SetClock(&at);
    ClearInterrupt();
    EXPECT_EQ(ExitCodeOf(c.op), 128 + SIGTERM) << c.name;
    EXPECT_TRUE(board.VppOn()) << c.name << ": the signal came with 12 V on";
    RunSafeEnd();
    EXPECT_EQ(board.ControlRegister() & 3, 0) << c.name;
    EXPECT_FALSE(board.Log().Has(SimViolationKind::VppLeftOn));
    EXPECT_FALSE(board.LockBit1() || board.LockBit2())
        << c.name << ": an interrupted pulse locks nothing";
    EXPECT_EQ(board.Flash()[2047], 0x00) << c.name << ": nor erases";
    if (c.op == cases[0].op) {
      int done = board.Log().Count(SimOpKind::Program);
      EXPECT_GT(done, 0);
      EXPECT_LT(done, 2048);
    }
  }
  SetClock(&clock);
}

// A wait on the real clock ends with a signal sent from elsewhere while it sleeps: a day's wait
// ends at once.
TEST_F(SafeEndTest, DelayOnTheRealClockEndsWithASignal) {
  SetClock(nullptr);
  SignalWhileAsleep sender(SIGTERM, [] {
    std::fprintf(stderr, "the wait on the real clock did not end with the signal\n");
    std::_Exit(1);
  });
  int code = ExitCodeOf([&] {
    sender.Arm();
    DelayMs(24u * 3600 * 1000);
  });
  sender.Done();
  SetClock(&clock);
  EXPECT_EQ(code, 128 + SIGTERM);
}

// A hang-up or a broken pipe that the starter ignores (nohup) stays ignored; an interrupt, a quit
// or a termination request always ends the program.
TEST_F(SafeEndTest, SignalsIgnoredAtStart) {
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE}) {
    std::signal(sig, SIG_IGN);
    Error error;
    ASSERT_TRUE(InstallSignalHandlers(&error)) << error.line;
    ClearInterrupt();
    std::raise(sig);
    bool ends = sig == SIGINT || sig == SIGTERM || sig == SIGQUIT;
    EXPECT_EQ(PendingSignal(), ends ? sig : 0) << sig;
    std::signal(sig, SIG_DFL);
  }
  ClearInterrupt();
}

// Output blocked by a full pipe, as by a terminal stopped with Ctrl+S, gives way to a signal
// instead of holding the program (and the board) where it is.
TEST_F(SafeEndTest, BlockedOutputGivesWayToASignal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[1], F_SETFL, O_NONBLOCK);
  std::string chunk(4096, 'x');
  while (write(p[1], chunk.data(), chunk.size()) > 0) {
  }
  fcntl(p[1], F_SETFL, 0);
  // Were the wait to go on, room is made after a while so that the test ends and fails.
  std::vector<char> buf(1 << 16);
  SignalWhileAsleep sender(SIGTERM, [&] { (void)!read(p[0], buf.data(), buf.size()); });
  const std::string line = "Programming MCU ***\n";
  sender.Arm();
  PutOutput(p[1], line);  // the board is down: the output is written before the program goes on
  sender.Done();
  EXPECT_TRUE(OutputPending()) << "the line is still waiting";
  EXPECT_EQ(PendingSignal(), SIGTERM);
  EXPECT_EQ(ExitCodeOf([] { PortRead(kBase + 1); }), 128 + SIGTERM);
  // The writer still has the line: room made, it arrives.
  std::string got;
  while (got.find(line) == std::string::npos) {
    ssize_t n = read(p[0], buf.data(), buf.size());
    if (n <= 0) break;
    got.append(buf.data(), static_cast<size_t>(n));
  }
  EXPECT_NE(got.find(line), std::string::npos);
  close(p[0]);
  close(p[1]);
}

// A signal that is already pending ends the next wait, port access or time reading at once.
TEST_F(SafeEndTest, PendingSignalStopsEveryWaitAndAccess) {
  const std::function<void()> steps[] = {[] { DelayMs(1000); }, [] { PortRead(kBase + 1); },
                                         [] { PortWrite(kBase, 0); },
                                         [] {
                                           int h, m, s, c;
                                           GetTimeOfDay(h, m, s, c);
                                         }};
  for (const auto& step : steps) {
    std::raise(SIGHUP);
    uint64_t before = clock.NowUs();
    EXPECT_EQ(ExitCodeOf(step), 128 + SIGHUP);
    EXPECT_LE(clock.NowUs() - before, 1u);
    ClearInterrupt();
  }
}

}  // namespace
}  // namespace vemko::test
