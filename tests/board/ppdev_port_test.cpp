/*
 * Runs PpdevPort against a fake of the kernel's ppdev interface, which records calls by name and
 * carries the register traffic to the simulated board. Most tests set up an error or a holder,
 * call Open, and compare the error line, the recorded calls and the descriptors still open. Once
 * UsePort has selected an opened port, the link sequences reach the board through it, so those
 * tests deselect it before they end. The search for a device by base address needs no fake, only a
 * directory tree of its own.
 */
#include "board/ppdev_port.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "fake_ppdev.h"
#include "link/sequences.h"
#include "sim_fixture.h"

namespace vemko::test {
namespace {

class PpdevTest : public SimTest {
 protected:
  FakePpdev fake{board};
  // One object serves several refusals in a test, so each refused Open must replace the earlier
  // text.
  Error error;
};

TEST_F(PpdevTest, ClaimsExclusivelyDrivesTheRegistersAndReleases) {
  FillChip({0xC3, 0x3C});
  std::unique_ptr<PpdevPort> port = PpdevPort::Open("/dev/parport0", &error, fake);
  ASSERT_TRUE(port) << error.line;
  EXPECT_EQ(port->Describe(), "/dev/parport0");
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open /dev/parport0", "PPEXCL", "PPCLAIM"}));

  fake.calls.clear();
  UsePort(port.get(), 0x378);
  PowerUp(0x378);
  // Four line steps, each a read of the register and then a write: data, control twice, data.
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"PPRDATA", "PPWDATA", "PPRCONTROL", "PPWCONTROL",
                                      "PPRCONTROL", "PPWCONTROL", "PPRDATA", "PPWDATA"}));
  EnterReadMode(0x378);
  // The chip was filled with C3 3C: address 0 gives C3, and one NextAddress leads to 3C.
  EXPECT_EQ(ShiftInByte(0x378), 0xC3);
  NextAddress(0x378);
  EXPECT_EQ(ShiftInByte(0x378), 0x3C);
  EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), "PPRSTATUS"), fake.calls.end());

  fake.calls.clear();
  ShutdownPort();  // RST/VPP low first, then released
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"PPRCONTROL", "PPWCONTROL", "PPRELEASE", "close"}));
  // The two low control bits set RST/VPP: 11 is 12 V, 10 logic high, 00 low.
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  port->Release();  // idempotent
  port.reset();
  // Still the four calls of the shutdown: neither the second Release nor the destructor releases
  // or closes again.
  EXPECT_EQ(fake.calls.size(), 4u);
  EXPECT_EQ(fake.OpenFds(), 0);
  EXPECT_EQ(fake.misuse, std::vector<std::string>{});
  // The port object is gone, so its pointer must not stay selected.
  UsePort(nullptr, 0);
}

TEST_F(PpdevTest, ExclusiveAgainstAnotherProgramAndAnotherDriver) {
  std::unique_ptr<PpdevPort> first = PpdevPort::Open("/dev/parport0", &error, fake);
  ASSERT_TRUE(first);
  EXPECT_FALSE(PpdevPort::Open("/dev/parport0", &error, fake));
  EXPECT_EQ(error.line,
            "vemko: cannot claim /dev/parport0: another driver such as lp holds the port (rmmod "
            "lp), or another program has claimed it; or use --port=sim to try the simulated board");
  EXPECT_EQ(fake.OpenFds(), 1) << "the refused one is closed";
  first.reset();
  // The port opened here is a temporary that ends with the statement; the refusal below is
  // therefore due to otherDriver and not to a claim of the test's own.
  EXPECT_TRUE(PpdevPort::Open("/dev/parport0", &error, fake));

  fake.otherDriver = true;  // lp loaded on the port
  EXPECT_FALSE(PpdevPort::Open("/dev/parport0", &error, fake));
  EXPECT_NE(error.line.find("another driver such as lp"), std::string::npos);
  EXPECT_EQ(fake.misuse, std::vector<std::string>{});
}

TEST_F(PpdevTest, EveryErrorNamesTheDeviceTheCauseAndTheFix) {
  const std::string tail = "; or use --port=sim to try the simulated board";
  // A row fails either the open itself (openErr) or, after a successful open, the one named ioctl.
  // EIO on open has no wording of its own and shows the system's text.
  struct Case {
    int openErr;
    const char* ioctl;
    int ioctlErr;
    std::string want;
  } cases[] = {
      {ENOENT, "", 0,
       "vemko: cannot open /dev/parport1: no such device (is the ppdev module loaded? modprobe "
       "ppdev)" +
           tail},
      {EACCES, "", 0,
       "vemko: cannot open /dev/parport1: permission denied; join group lp (adduser $USER lp, "
       "then log in again)" +
           tail},
      {ENXIO, "", 0, "vemko: cannot open /dev/parport1: no such printer port" + tail},
      {0, "PPEXCL", ENXIO,
       "vemko: cannot claim /dev/parport1: another driver such as lp holds the port (rmmod lp), "
       "or another program has claimed it" +
           tail},
      {0, "PPCLAIM", EBUSY,
       "vemko: cannot claim /dev/parport1: the port is busy: another program is using it" + tail},
      {0, "PPEXCL", ENOTTY,
       "vemko: cannot claim /dev/parport1: not a ppdev printer port device" + tail},
      {EIO, "", 0, "vemko: cannot open /dev/parport1: Input/output error" + tail},
  };
  for (const Case& c : cases) {
    // A fresh fake for each row, so that an error set for one cannot decide the next.
    FakePpdev f(board);
    f.openError = c.openErr;
    if (c.ioctlErr) f.ioctlError[c.ioctl] = c.ioctlErr;
    EXPECT_FALSE(PpdevPort::Open("/dev/parport1", &error, f));
    EXPECT_EQ(error.line, c.want);
    // Where an ioctl fails, the device is already open: the refusal must close it.
    EXPECT_EQ(f.OpenFds(), 0);
  }
}

// A claim the kernel refuses names the holder the kernel lists for the port (a /proc tree of the
// test's own): the lp driver, another program through ppdev by its name and process.
TEST_F(PpdevTest, ARefusedClaimNamesWhoHoldsThePort) {
  const std::string head = "vemko: cannot claim /dev/parport1: ";
  const std::string tail = "; or use --port=sim to try the simulated board";
  // The names listed under the port's devices, whether a process is seen with the device open, and
  // the cause expected. "active" alone names nobody, so the general wording stays; ppdev1 without
  // a visible process gives the program no name; two holders are joined by a comma.
  const struct {
    std::vector<std::string> devices;
    bool programSeen;
    std::string cause;
  } cases[] = {
      {{"active", "lp"}, false, "the lp driver holds the port (rmmod lp)"},
      {{"active", "ppdev1"}, true, "another program has claimed it: vemko (pid 4242)"},
      {{"ppdev1"}, false, "another program has claimed it through ppdev"},
      {{"lp", "ppdev1"},
       false,
       "the lp driver holds the port (rmmod lp), another program has claimed it through ppdev"},
      {{"active"},
       false,
       "another driver such as lp holds the port (rmmod lp), or another program has claimed it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    const std::string proc = Path("proc");
    // Entries left from the row before, such as lp, would add a holder to this one.
    std::filesystem::remove_all(proc);
    // lp on parport0 is no holder of parport1: the rows without lp on parport1 must not blame it.
    std::filesystem::create_directories(proc + "/sys/dev/parport/parport0/devices/lp");
    for (const std::string& d : c.devices)
      std::filesystem::create_directories(proc + "/sys/dev/parport/parport1/devices/" + d);
    if (c.programSeen) {
      // The program and its guardian, which shares the device: the program is named.
      for (const char* pid : {"4242", "4244"}) {
        std::filesystem::create_directories(proc + "/" + pid + "/fd");
        std::filesystem::create_symlink("/dev/parport1", proc + "/" + pid + "/fd/5");
      }
      std::ofstream(proc + "/4242/comm") << "vemko\n";
      std::ofstream(proc + "/4244/comm") << "vemko-guardian\n";
    }
    std::filesystem::create_directories(proc + "/4243/fd");  // another process, another file
    std::filesystem::create_symlink("/dev/null", proc + "/4243/fd/0");
    FakePpdev f(board);
    f.procDir = proc;
    // Open and PPEXCL succeed, so the refusal comes at the claim.
    f.ioctlError["PPCLAIM"] = ENXIO;
    EXPECT_FALSE(PpdevPort::Open("/dev/parport1", &error, f));
    EXPECT_EQ(error.line, head + c.cause + tail);
  }
}

// A member of group lp refused because the node is not the rule's (root's alone) is told to apply
// the rule, not to join the group.
TEST_F(PpdevTest, AMemberOfLpRefusedIsToldTheUdevRuleIsNotApplied) {
  // The number of group lp differs between systems, so the rows take it from here. They copy it
  // before Open runs, as a later group lookup may reuse this storage.
  const struct group* lp = ::getgrnam("lp");
  if (!lp) GTEST_SKIP() << "no group lp on this system";
  const std::string join =
      "vemko: cannot open /dev/parport1: permission denied; join group lp (adduser $USER lp, "
      "then log in again); or use --port=sim to try the simulated board";
  // Membership decides the advice: a member is told the node's owner, group and mode and how to
  // apply the rule, while anyone else is told to join, even where the node is already root:lp
  // 0660.
  const struct {
    bool inLp;
    gid_t gid;
    mode_t mode;
    std::string want;
  } cases[] = {
      {true, 0, 0600,
       "vemko: cannot open /dev/parport1: permission denied; you are in group lp, but "
       "/dev/parport1 is root:root 0600: the udev rule (70-vemko-ppdev.rules) has not been "
       "applied to it; apply it with sudo udevadm control --reload and sudo udevadm trigger "
       "--subsystem-match=ppdev; or use --port=sim to try the simulated board"},
      {true, lp->gr_gid, 0600,
       "vemko: cannot open /dev/parport1: permission denied; you are in group lp, but "
       "/dev/parport1 is root:lp 0600: the udev rule (70-vemko-ppdev.rules) has not been "
       "applied to it; apply it with sudo udevadm control --reload and sudo udevadm trigger "
       "--subsystem-match=ppdev; or use --port=sim to try the simulated board"},
      {false, 0, 0600, join},
      {false, lp->gr_gid, 0660, join},
  };
  for (const auto& c : cases) {
    // The mode is printed in decimal: 0600 shows as 384, 0660 as 432.
    SCOPED_TRACE(std::to_string(c.gid) + " " + std::to_string(c.mode));
    FakePpdev f(board);
    f.openError = EACCES;
    if (c.inLp) f.groups.insert("lp");
    // The refusal itself comes from openError; this node only supplies the owner, group and mode
    // for the message.
    struct stat st {};
    st.st_mode = S_IFCHR | c.mode;
    st.st_uid = 0;
    st.st_gid = c.gid;
    f.nodes["/dev/parport1"] = st;
    EXPECT_FALSE(PpdevPort::Open("/dev/parport1", &error, f));
    EXPECT_EQ(error.line, c.want);
  }
}

TEST_F(PpdevTest, ADeviceThatStopsAnsweringIsNoLongerConnected) {
  std::unique_ptr<PpdevPort> port = PpdevPort::Open("/dev/parport0", &error, fake);
  ASSERT_TRUE(port) << error.line;
  UsePort(port.get(), 0x378);
  PowerUp(0x378);
  EXPECT_TRUE(port->Connected());
  EXPECT_EQ(port->Problem(), "");
  EXPECT_EQ(TakePortProblem(), "");

  // From here each data write fails while reads still work, so PowerUp gets through its first read
  // and stops at the write after it, two calls instead of eight.
  fake.ioctlError["PPWDATA"] = EIO;
  fake.calls.clear();
  PowerUp(0x378);
  EXPECT_FALSE(port->Connected());
  const std::string why =
      "vemko: /dev/parport0 stopped answering (PPWDATA: Input/output error); the board reads as "
      "not connected from here on";
  // Taking the problem hands it over once; Problem keeps the text.
  EXPECT_EQ(TakePortProblem(), why);
  EXPECT_EQ(port->Problem(), why) << "kept, for every operation that fails for it";
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"PPRDATA", "PPWDATA"}))
      << "nothing more is sent to a dead device";
  // The status register, base + 1, reads all ones from a dead port.
  EXPECT_EQ(PortRead(0x379), 0xFF);
  PowerUp(0x378);
  EXPECT_EQ(TakePortProblem(), "") << "said once";

  fake.calls.clear();
  ShutdownPort();
  // The two control calls of a normal shutdown are left out, but the claim and the descriptor are
  // still given back.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"PPRELEASE", "close"}));
  EXPECT_EQ(fake.OpenFds(), 0);
  UsePort(nullptr, 0);
}

TEST(FindPpdev, ByTheFirstNumberOfBaseAddr) {
  namespace fs = std::filesystem;
  // The process number keeps test runs at the same time out of each other's tree.
  fs::path root = fs::temp_directory_path() / ("vemko-proc-" + std::to_string(::getpid()));
  auto port = [&](const char* name, const char* text) {
    fs::create_directories(root / name);
    std::ofstream(root / name / "base-addr") << text;
  };
  // The numbers are decimal: 632 is 0x278, 888 is 0x378. The second number of an entry must not be
  // matched.
  port("parport0", "632\t1656\n");
  port("parport2", "888\t1912\n");
  // Same base as parport2 and written after it, yet parport1 is the answer expected for 0x378.
  port("parport1", "888\t-1\n");
  port("parport3", "garbage\n");
  // Not a port's entry, though it begins like one: never taken for port 0.
  port("parportX", "888\t-1\n");
  // Twenty nines exceed 64 bits: a number that overflows must not pass for a port.
  port("parport99999999999999999999", "888\t-1\n");
  EXPECT_EQ(FindPpdevForBase(0x378, root.string(), "/dev"), "/dev/parport1");
  EXPECT_EQ(FindPpdevForBase(0x278, root.string(), "/dev"), "/dev/parport0");
  // Tells "no port at this base" from "no ports at all". 0x3BC (956) is in no entry but ports
  // exist, so it becomes true; the missing directory must then set it back to false.
  bool any = false;
  EXPECT_EQ(FindPpdevForBase(0x3BC, root.string(), "/dev", &any), "");
  EXPECT_TRUE(any);
  EXPECT_EQ(FindPpdevForBase(0x378, (root / "none").string(), "/dev", &any), "");
  EXPECT_FALSE(any);
  fs::remove_all(root);
}

}  // namespace
}  // namespace vemko::test
