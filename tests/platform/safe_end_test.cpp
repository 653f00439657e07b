// Every end leaves the board powered down and the port released before anything is printed: a
// signal at any moment of programming, in a wait or in the erase wait.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "link/pattern.h"
#include "link/sequences.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/sim_state.h"
#include "sim_fixture.h"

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

class SafeEndTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    InstallSignalHandlers();
  }
  void TearDown() override {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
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
  } cases[] = {{SIGINT, 5000}, {SIGTERM, 20001}, {SIGHUP, 33333}, {SIGTERM, 47}};
  for (const Case& c : cases) {
    board = SimBoard();
    std::string error;
    ASSERT_TRUE(SaveSimState(Path("chip.sim"), board.ChipState(), error));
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

    // Released: the bytes programmed so far are in the state file.
    SimChipState saved;
    bool found = false;
    ASSERT_TRUE(LoadSimState(Path("chip.sim"), saved, found, error));
    EXPECT_EQ(saved.flash, board.Flash()) << c.at;
  }
}

// On the virtual clock the erase wait reads the time of day until 30 hundredths have passed;
// a signal 100 ms into it ends it, and the half-done erase pulse erases nothing.
class SignalAfter : public VirtualClock {
 public:
  explicit SignalAfter(uint64_t us) : at_(us) {}
  TimeOfDay Now() override {
    if (NowUs() >= at_ && !sent_) {
      sent_ = true;
      std::raise(SIGTERM);
    }
    return VirtualClock::Now();
  }

 private:
  uint64_t at_;
  bool sent_ = false;
};

TEST_F(SafeEndTest, SignalInTheEraseWait) {
  SignalAfter slow(100000);
  SetClock(&slow);
  FillChip({0x00, 0x11});
  auto eraseWait = [] {
    PowerUp(kBase);
    StepData(kBase, "xx01xxx0");
    StepControl(kBase, "xxxxxx11");
    StepData(kBase, "xxxxxx0x");
    int h, m, s, start;
    GetTimeOfDay(h, m, s, start);
    for (;;) {
      int now;
      GetTimeOfDay(h, m, s, now);
      if ((now - start + 100) % 100 > 30) break;
    }
    StepData(kBase, "xxxxxx1x");
    PowerOff(kBase);
  };
  EXPECT_EQ(ExitCodeOf(eraseWait), 128 + SIGTERM);
  EXPECT_TRUE(board.VppOn());
  EXPECT_LT(slow.NowUs(), 110000u);
  RunSafeEnd();
  EXPECT_FALSE(board.VppOn());
  EXPECT_EQ(board.Flash()[1], 0x11);
  EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 0);
  SetClock(&clock);
}

// A wait on the real clock ends within a few milliseconds of a signal sent from elsewhere.
TEST_F(SafeEndTest, DelayOnTheRealClockEndsSoonAfterASignal) {
  SetClock(nullptr);
  pthread_t self = pthread_self();
  std::thread sender([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(self, SIGTERM);
  });
  auto start = std::chrono::steady_clock::now();
  int code = ExitCodeOf([] { DelayMs(1000); });
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  sender.join();
  SetClock(&clock);
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_GE(ms, 45);
  EXPECT_LT(ms, 500) << "the wait must end with the signal, not after its second";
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
