#include "shell/port_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "board/sim_state.h"
#include "fake_ppdev.h"
#include "fixture.h"
#include "link/pattern.h"
#include "link/sequences.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "run_program.h"
#include "shell/startup.h"
#include "state/state.h"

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

// A crash handler reaches the simulated board behind the port set-up as it reaches a real port.
TEST_F(PortSetupTest, TheSimulatedBoardTakesItsSafeStateAtOnce) {
  Resolve(Sim("1051"));
  PortWrite(0x37A, 0xF3);
  PortSafeStateNow();
  EXPECT_EQ(PortRead(0x37A), 0xF0) << "RST/VPP low, the other lines kept";
}

TEST_F(PortSetupTest, StateFileRoundTrip) {
  Resolve(Sim("1051", Path("chip.sim")));
  ASSERT_TRUE(FileExists("chip.sim")) << "a new chip is saved at once";
  ProgramFirstByte(0x378, 0x42);
  ShutdownPort();
  SimChipState st;
  bool found = false;
  Error error;
  ASSERT_TRUE(LoadSimState(Path("chip.sim"), st, found, &error)) << error.line;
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

std::string UsbPrinterProblem(const std::string& device) {
  return "vemko: cannot use " + device +
         ": it is a USB printer cable, and USB printer cables can never drive the board: they "
         "carry only print data; the board needs a printer port (/dev/parportN) on the mainboard "
         "or on a PCI, PCIe or ExpressCard card; or use --port=sim to try the simulated board";
}

// A USB printer's device is told for what it is, whether its node exists or not, and never
// opened.
TEST_F(PortSetupTest, UsbPrinterCableIsSaidToCarryOnlyPrintData) {
  namespace fs = std::filesystem;
  fs::create_directories(Path("dev/usb"));
  WriteFile("dev/usb/lp3", "");
  fs::create_symlink(Path("dev/usb/lp3"), Path("printer"));
  std::vector<std::string> devices = {"/dev/usb/lp0", Path("dev/usb/lp3"), Path("printer"),
                                      Path("usblp1")};
  // The node as the kernel makes it, wherever it stands (root can make one in a test).
  if (::mknod(Path("node").c_str(), S_IFCHR | 0600, makedev(180, 2)) == 0)
    devices.push_back(Path("node"));
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    fake.calls.clear();
    Resolve(Device(device, ENOENT));
    EXPECT_FALSE(PortConnected());
    EXPECT_EQ(TakePortProblem(), UsbPrinterProblem(device));
    EXPECT_TRUE(fake.calls.empty());
    ShutdownPort();
  }
  // Names that only look alike are ppdev's to judge.
  for (const std::string device : {"/dev/usb/lpx", "/dev/lp0", "/dev/usb/hiddev0"}) {
    Resolve(Device(device, ENOENT));
    EXPECT_EQ(TakePortProblem().rfind("vemko: cannot open " + device + ": no such device", 0), 0u)
        << device;
    ShutdownPort();
  }
}

class PortDriverTest : public PortSetupTest {
 protected:
  // sysfs as the kernel lays it out: the ppdev class device links to the port's device, whose
  // driver link names the driver.
  void Sysfs(const std::string& port, const std::string& deviceDir, const std::string& driver) {
    namespace fs = std::filesystem;
    sys.sysDir = Path("sys");
    fs::create_directories(Path("sys/class/ppdev/" + port));
    fs::create_directories(Path("sys/devices/" + deviceDir));
    fs::create_symlink("../../../devices/" + deviceDir,
                       Path("sys/class/ppdev/" + port + "/device"));
    if (!driver.empty())
      fs::create_symlink("/sys/bus/x/drivers/" + driver,
                         Path("sys/devices/" + deviceDir + "/driver"));
  }
};

TEST_F(PortDriverTest, APortNotDrivenByParportPcIsWarnedOf) {
  struct Case {
    const char* deviceDir;
    const char* driver;
    std::string warning;  // after "vemko: warning: /dev/parport0 "
  } cases[] = {
      {"platform/parport_pc.888", "parport_pc", ""},
      {"pci0000:00/0000:00:1c.0/0000:03:00.0", "parport_pc", ""},
      {"pci0000:00/0000:00:1c.0/0000:04:00.2", "parport_serial", ""},
      {"platform/no-driver", "", ""},
      {"pci0000:00/0000:00:14.0/usb1/1-2", "usb",
       "is a USB parallel port bridge (driver usb), not a parport_pc port: every register access "
       "is a USB transfer, far too slow, and the board's pulse timing breaks; "},
      {"pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", "",
       "is a USB parallel port bridge, not a parport_pc port: every register access is a USB "
       "transfer, far too slow, and the board's pulse timing breaks; "},
      {"platform/ax88796.0", "parport_ax88796",
       "is driven by parport_ax88796, not parport_pc: its register accesses may be too slow for "
       "the board's pulse timing; "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceDir);
    std::string port = "parport" + std::to_string(n++);
    Sysfs(port, c.deviceDir, c.driver);
    Resolve(Device("/dev/" + port, 0));
    EXPECT_TRUE(PortConnected()) << "a warning, not a refusal";
    EXPECT_EQ(Describe(), "/dev/" + port);
    std::string expected = c.warning.empty()
                               ? ""
                               : "vemko: warning: /dev/" + port + " " + c.warning +
                                     "use a printer port on the mainboard or on a PCI, PCIe or "
                                     "ExpressCard card";
    EXPECT_EQ(TakePortProblem(), expected);
    ShutdownPort();
  }
  // Without sysfs nothing is known and nothing said.
  sys.sysDir = Path("no-sys");
  Resolve(Device("/dev/parport9", 0));
  EXPECT_EQ(TakePortProblem(), "");
}

// Said once in a run, however often the port is opened again, and in the batch face as a line on
// stderr before the first chip step, which runs all the same.
TEST_F(PortDriverTest, TheWarningIsSaidOnceAndTheBatchRunGoesOn) {
  Sysfs("parport0", "pci0000:00/0000:00:14.0/usb1/1-2", "usb");
  WriteFile("vemko.cfg", DefaultSettings());
  InstallPortResolver(Device("/dev/parport0", 0), sys);
  State.Quiet = 1;  // the identification's line is not this test's
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitCodeOf([this] { StartOn({"-PI"}); }), 0);
  BindPort(0x278);
  BindPort(0x378);
  std::string err = WithoutSettingsLine(CapturedStderr());
  EXPECT_EQ(err.rfind("vemko: warning: /dev/parport0 is a USB parallel port bridge", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(TakePortProblem(), "");
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "open /dev/parport0"), 3);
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
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([&] { StartOn(c.args); }), c.code);
    std::string err = WithoutSettingsLine(CapturedStderr());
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
  testing::internal::CaptureStderr();
  EXPECT_THROW(StartOn({"-M"}), KeysExhausted);  // the box waits for a key
  EXPECT_EQ(CapturedStderr(), "");
  EXPECT_NE(Row(12).find(" vemko: cannot open /dev/parport7: no such device "), std::string::npos)
      << Row(12);
}

// A state file held by another run is not used: the board reads as not connected and says why.
// The lock sits beside the file, so the file's replacements do not lose it.
TEST_F(PortSetupTest, AStateFileInUseByAnotherRunIsRefused) {
  bool busy = false;
  Error error;
  std::unique_ptr<FileLock> other;
  ASSERT_TRUE(LockBeside(Path("chip.sim"), &other, &busy, &error)) << error.line;
  Resolve(Sim("2051", Path("chip.sim")));
  EXPECT_FALSE(PortConnected());
  EXPECT_EQ(TakePortProblem(), "vemko: simulated chip in use: another run holds '" +
                                   Path("chip.sim") + "'; wait for it to end");
  EXPECT_FALSE(FileExists("chip.sim")) << "nothing written for the refused run";

  other.reset();
  Resolve(Sim("2051", Path("chip.sim")));
  EXPECT_TRUE(PortConnected());
  ProgramFirstByte(0x378, 0x5A);
  std::unique_ptr<FileLock> second;
  EXPECT_FALSE(LockBeside(Path("chip.sim"), &second, &busy, &error))
      << "held while the board is in use";
  EXPECT_TRUE(busy);
}

TEST_F(PortSetupTest, SimFilesMustBePlainFiles) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("dir"));
  ASSERT_EQ(::symlink("/dev/null", Path("null-link").c_str()), 0);
  ASSERT_EQ(::symlink("plain.log", Path("plain-link").c_str()), 0);
  const struct {
    std::string log;
    const char* why;  // "" when the name is taken
  } cases[] = {
      {"/dev/full", "not a regular file"},
      {Path("fifo"), "not a regular file"},
      {Path("dir"), "is a directory"},
      {Path("null-link"), "not a regular file"},
      {Path("plain-link"), ""},
      {Path("new.log"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    HostOptions o = Sim();
    o.simLog = c.log;
    std::string error;
    EXPECT_EQ(CheckSimFiles(o, error), *c.why == 0);
    if (*c.why) {
      EXPECT_EQ(error, "vemko: --sim-log=" + c.log + ": " + c.why +
                           "; the simulated board writes its file there, so name a plain file");
    }
    o.simLog.clear();
    o.simState = c.log;
    EXPECT_EQ(CheckSimFiles(o, error), *c.why == 0);
  }
}

}  // namespace
}  // namespace vemko::test
