// Chip operations on a port that is not connected, or that stops answering during the operation:
// each fails, shows no result of its own, and leaves the image as it was.
#include <gtest/gtest.h>

#include <functional>

#include "failing_port.h"
#include "ops/erase.h"
#include "ops/identification.h"
#include "ops/lock.h"
#include "ops/program.h"
#include "ops/read_back.h"
#include "ops/report.h"
#include "ops/sequence.h"
#include "ops/verify.h"
#include "ops_support.h"
#include "stopped_port.h"

namespace vemko::test {
namespace {

struct Operation {
  const char* name;
  std::function<void()> run;
  long accesses;  // well inside the operation: where a port that fails partway gives out
};

const Operation kOperations[] = {
    {"identify", [] { IdentifyMcu(State.PortBase); }, 60},
    {"erase", [] { EraseAndBlankCheck(); }, 3000},
    {"program", [] { ProgramMcu(); }, 3000},
    {"verify", [] { VerifyMcu(); }, 3000},
    {"read", [] { ReadMcu(); }, 3000},
    {"lock", [] { LockMcu(); }, 12},
};

const char* const kSuccessTexts[] = {"EEprom empty",          "Contents MATCH",
                                     "Programming finished",  "MCU write protected",
                                     "No protection enabled", "Recovering ATMEL EEprom *"};

class PortFailureTest : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    State.ProtectionMode = 1;
  }
  // Runs every operation on a fresh port from make, in the face asked, and checks the failure.
  void CheckEveryOperation(const std::function<std::unique_ptr<PortBackend>(long)>& make,
                           bool mainScreen, const std::function<void()>& afterEach = nullptr) {
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(op.name);
      std::unique_ptr<PortBackend> port = make(op.accesses);
      UsePort(port.get(), 0x378);
      if (mainScreen)
        MainFace();
      else
        BatchFace();
      out.text.clear();
      // An all-zero image is what a dead port "reads": it must not verify. The chip holds it too,
      // so that verify runs on until the port fails.
      State.Image.fill(0x00);
      board.Flash().fill(0x00);
      State.McuSize = 2048;
      State.ErrorFlag = 0;
      // No key is scripted: a message box on the main screen would throw.
      EXPECT_NO_THROW(op.run());
      EXPECT_EQ(State.ErrorFlag, 1);
      EXPECT_EQ(State.McuSize, 2048);
      FlushStreamConsole();
      for (const char* text : kSuccessTexts) EXPECT_EQ(out.text.find(text), std::string::npos);
      for (int a = 0; a < kImageSize; ++a) ASSERT_EQ(State.Image[a], 0) << a;
      if (afterEach) afterEach();
    }
  }
};

TEST_F(PortFailureTest, EveryOperationFailsOnADisconnectedPort) {
  auto disconnected = [](long) { return std::make_unique<DisconnectedPort>("vemko: no port"); };
  CheckEveryOperation(disconnected, false);
  CheckEveryOperation(disconnected, true);
}

TEST_F(PortFailureTest, EveryOperationFailsWhenThePortStopsAnsweringPartway) {
  auto failing = [this](long accesses) { return std::make_unique<FailingPort>(board, accesses); };
  CheckEveryOperation(failing, false);
  CheckEveryOperation(failing, true);
}

// Continued after a stop with the board powered: the step ends with the board down, its one
// power-down the last access, and says why.
TEST_F(PortFailureTest, EveryOperationFailsWhenStoppedWithTheBoardPowered) {
  StoppedAt* port = nullptr;
  auto stopped = [&](long accesses) {
    auto p = std::make_unique<StoppedAt>(board, accesses);
    port = p.get();
    return p;
  };
  auto check = [&] {
    ASSERT_NE(port, nullptr);
    EXPECT_GE(port->afterStop, 0) << "never stopped";
    EXPECT_LE(port->afterStop, 1) << "accesses after the continue";
    EXPECT_FALSE(port->powerBack);
    EXPECT_EQ(board.ControlRegister() & 3, 0);
    EXPECT_EQ(TakePortProblem(), kStoppedPowered);
    EXPECT_EQ(PortProblemReason(), kStoppedPowered);
    BeginPortStep();  // the next step may power the board again
    EXPECT_TRUE(PortConnected());
  };
  CheckEveryOperation(stopped, false, check);
  CheckEveryOperation(stopped, true, check);
}

// A read cut short, by a port that fails or by a stop, keeps nothing: a following S saves the
// image as it was.
TEST_F(PortFailureTest, ReadBackOnAFailingOrStoppedPortKeepsTheImage) {
  FillChip(std::string(2048, '\x11'));
  FailingPort failing(board, 5000);
  StoppedAt stopped(board, 5000);
  for (PortBackend* port :
       {static_cast<PortBackend*>(&failing), static_cast<PortBackend*>(&stopped)}) {
    SCOPED_TRACE(port->Describe());
    UsePort(port, 0x378);
    State.Image.fill(0x5A);
    State.ImageFromFile = 1;
    State.ErrorFlag = 0;
    ReadMcu();
    EXPECT_EQ(State.ErrorFlag, 1);
    for (int a = 0; a < kImageSize; ++a) ASSERT_EQ(State.Image[a], 0x5A) << a;
    EXPECT_EQ(State.ImageFromFile, 1);
  }
  EXPECT_EQ(stopped.afterStop, 1) << "accesses after the continue";
}

// F5 without identification: the first stage that runs on the dead port stops the sequence, and
// the report shows it as not passed.
TEST_F(PortFailureTest, SequenceStopsAtTheFirstStageOnADeadPort) {
  DisconnectedPort port("vemko: no port");
  UsePort(&port, 0x378);
  const struct {
    std::array<uint8_t, 8> choices;
    int stepsPassed;
    bool lockPassed;
    const char* reportLine;
  } cases[] = {
      {{0, 1, 1, 1, 0, 0, 1, 0}, 1, true, " MCU not erased!"},
      {{0, 0, 1, 1, 0, 0, 1, 0}, 2, true, " MCU not programmed!"},
      {{0, 0, 0, 1, 0, 0, 1, 0}, 3, true, " Memory of the MCU and buffer are"},
      {{0, 0, 0, 0, 1, 0, 1, 0}, 4, false, " MCU not locked!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stepsPassed);
    MainFace();
    std::copy(c.choices.begin(), c.choices.end(), State.SequenceOptions());
    State.Image.fill(0x00);
    keys.Char(13);  // the one box: "Programing error"
    RunSequence();
    EXPECT_EQ(Boxes().back(), "Programing error");
    EXPECT_TRUE(LastSequenceOutcome().SequenceStopped);
    EXPECT_EQ(LastSequenceOutcome().StepsPassed, c.stepsPassed);
    EXPECT_EQ(LastSequenceOutcome().LockPassed, c.lockPassed);
    ReportLines lines = BuildReport(c.choices.data(), c.stepsPassed, c.lockPassed);
    bool found = false;
    for (const std::string& l : lines) found = found || l.rfind(c.reportLine, 0) == 0;
    EXPECT_TRUE(found) << c.reportLine;
  }
}

}  // namespace
}  // namespace vemko::test
