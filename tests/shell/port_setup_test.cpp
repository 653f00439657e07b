#include "shell/port_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_ppdev.h"
#include "fixture.h"
#include "image/state.h"
#include "link/pattern.h"
#include "link/sequences.h"
#include "platform/process.h"
#include "platform/sim_state.h"
#include "shell/startup.h"

namespace vemko::test {
namespace {

class PortSetupTest : public VemkoTest {
 protected:
  void TearDown() override {
    ShutdownPort();
    SetPortResolver(nullptr);
    TakePortProblem();
    VemkoTest::TearDown();
  }
  void Resolve(const HostOptions& o, uint16_t base = 0x378) {
    InstallPortResolver(o, sys);
    BindPort(base);
  }
  std::string Describe() { return CurrentPort()->Describe(); }
  // Programs one byte at address 0 by the line steps of programming.
  void ProgramFirstByte(uint16_t base, uint8_t value) {
    PowerUp(base);
    EnterWriteMode(base);
    ShiftOutByte(base, value);
    StepControl(base, "xxxxxx11");
    PulseProg(base);
    DelayMs(2);
    PowerOff(base);
  }
  uint8_t ReadFirstByte(uint16_t base) {
    PowerUp(base);
    EnterReadMode(base);
    uint8_t v = ShiftInByte(base);
    PowerOff(base);
    return v;
  }
  HostOptions Sim(const std::string& chip = "2051", const std::string& state = "") {
    HostOptions o;
    o.port = "sim";
    o.simChip = chip;
    o.simState = state;
    return o;
  }
  HostOptions Device(const std::string& path, int openError) {
    fake.openError = openError;
    sys.ppdev = &fake;
    HostOptions o;
    o.port = path;
    return o;
  }
  PortSystem sys;
  SimBoard fakeBoard;
  FakePpdev fake{fakeBoard};
};

TEST_F(PortSetupTest, SimulatedBoardKeepsItsChipAcrossBaseChanges) {
  Resolve(Sim("4051"));
  EXPECT_EQ(Describe(), "simulated board, AT89C4051");
  EXPECT_TRUE(PortConnected());
  ProgramFirstByte(0x378, 0x5A);
  BindPort(0x278);
  EXPECT_EQ(ReadFirstByte(0x278), 0x5A);
  EXPECT_EQ(TakePortProblem(), "");
}

TEST_F(PortSetupTest, StateFileRoundTrip) {
  Resolve(Sim("1051", Path("chip.sim")));
  ASSERT_TRUE(FileExists("chip.sim")) << "a new chip is saved at once";
  ProgramFirstByte(0x378, 0x42);
  ShutdownPort();
  SimChipState st;
  bool found = false;
  std::string error;
  ASSERT_TRUE(LoadSimState(Path("chip.sim"), st, found, error)) << error;
  EXPECT_EQ(st.chip, SimChip::C1051);
  EXPECT_EQ(st.flash[0], 0x42);

  // The next run finds the chip as it was, whatever --sim-chip says.
  Resolve(Sim("4051", Path("chip.sim")));
  EXPECT_EQ(Describe(), "simulated board, AT89C1051");
  EXPECT_EQ(ReadFirstByte(0x378), 0x42);
}

TEST_F(PortSetupTest, DamagedStateFileIsNotTouchedAndTheBoardIsNotConnected) {
  WriteFile("chip.sim", "vemko simulated chip 1\nchip 8051\n");
  Resolve(Sim("2051", Path("chip.sim")));
  EXPECT_FALSE(PortConnected());
  EXPECT_EQ(Describe(), "no port");
  EXPECT_EQ(TakePortProblem(), "vemko: the simulated chip file '" + Path("chip.sim") +
                                   "' is damaged (line 2: unknown chip '8051'); mend or remove it");
  EXPECT_EQ(TakePortProblem(), "") << "said once";
  EXPECT_EQ(PortRead(0x379), 0xFF);
  ShutdownPort();
  EXPECT_EQ(ReadFile("chip.sim"), "vemko simulated chip 1\nchip 8051\n");
}

TEST_F(PortSetupTest, DefaultIsThePpdevPortAtTheBaseResolvedAgainOnChange) {
  namespace fs = std::filesystem;
  sys.procDir = Path("proc");
  sys.devDir = Path("dev");
  fs::create_directories(Path("proc/parport0"));
  fs::create_directories(Path("proc/parport1"));
  WriteFile("proc/parport0/base-addr", "632\t1656\n");
  WriteFile("proc/parport1/base-addr", "888\t1912\n");
  sys.ppdev = &fake;
  Resolve(HostOptions{});
  EXPECT_EQ(Describe(), Path("dev/parport1"));
  PortWrite(0x37A, 0x03);
  fake.calls.clear();
  // The port given up is powered down before it is released.
  BindPort(0x278);
  EXPECT_EQ(fakeBoard.ControlRegister() & 3, 0);
  EXPECT_EQ(Describe(), Path("dev/parport0"));
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"PPRCONTROL", "PPWCONTROL", "PPRELEASE", "close",
                                      "open " + Path("dev/parport0"), "PPEXCL", "PPCLAIM"}));
  BindPort(0x3BC);
  EXPECT_FALSE(PortConnected());
  EXPECT_EQ(TakePortProblem(), "vemko: no printer port at 0x3BC (no ppdev port in " + Path("proc") +
                                   " has that base address); name one with --port=/dev/parportN, "
                                   "or use --port=sim to try the simulated board");
}

TEST_F(PortSetupTest, NoParallelPortAtAllSaysHowToLoadTheDrivers) {
  sys.procDir = Path("no-parport");
  sys.ppdev = &fake;
  Resolve(HostOptions{});
  EXPECT_FALSE(PortConnected());
  EXPECT_EQ(TakePortProblem(),
            "vemko: no printer port at 0x378: the kernel lists no parallel "
            "port in " +
                Path("no-parport") +
                " (modprobe parport_pc ppdev loads the drivers); or use "
                "--port=sim to try the simulated board");
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(PortSetupTest, NamedDeviceThatCannotBeOpened) {
  Resolve(Device("/dev/parport0", EACCES));
  EXPECT_FALSE(PortConnected());
  EXPECT_NE(TakePortProblem().find("cannot open /dev/parport0: permission denied; join group lp"),
            std::string::npos);
}

// A batch run that asked for a chip operation on a port that could not be opened fails, and says
// why once on stderr; without chip work it ends as usual.
TEST_F(PortSetupTest, BatchChipWorkWithoutAPortEndsWithCode1) {
  WriteFile("vemko.cfg", DefaultSettings());
  HostOptions o = Device("/dev/parport7", ENOENT);
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{"-PI"}, 1}, {{"+"}, 0}};
  for (const Case& c : cases) {
    InstallPortResolver(o, sys);
    SetArgs(c.args, dir + "/vemko");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([] { Startup(); }), c.code);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("vemko: cannot open /dev/parport7: no such device", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    ShutdownPort();
  }
}

// Words that start the main screen after all (-M): the problem is its message box, not a line
// on stderr hidden behind the full screen.
TEST_F(PortSetupTest, WordsWithoutBatchWorkShowThePortProblemOnTheMainScreen) {
  WriteFile("vemko.cfg", DefaultSettings());
  InstallPortResolver(Device("/dev/parport7", ENOENT), sys);
  SetArgs({"-M"}, dir + "/vemko");
  testing::internal::CaptureStderr();
  EXPECT_THROW(Startup(), KeysExhausted);  // the box waits for a key
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(Row(12).find(" vemko: cannot open /dev/parport7: no such device "), std::string::npos)
      << Row(12);
}

}  // namespace
}  // namespace vemko::test
