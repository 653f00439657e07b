// Direct I/O: refused on a port the kernel drives, without the permission (lockdown said as
// such), and on a port whose data register does not read back; the permission given back.
#include "board/direct_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fixture.h"

namespace vemko::test {
namespace {

namespace fs = std::filesystem;

// The three registers at 0x378; a data register that reads back what was written, or a fixed
// value as a missing port or one in ECP or EPP mode gives.
struct FakeIo {
  uint8_t reg[3] = {0x5A, 0x78, 0xCB};  // data, status, control as the firmware left them
  int dataReadsAs = -1;                 // -1: what was written
  int permission = 0;                   // errno of ioperm, 0 to grant it
  std::vector<int> ioperm;              // 1 granted, 0 given back
};
FakeIo io;

int Ioperm(unsigned long from, unsigned long num, int on) {
  if (from != 0x378 || num != 3) return errno = EINVAL, -1;
  if (on && io.permission) return errno = io.permission, -1;
  io.ioperm.push_back(on);
  return 0;
}
uint8_t Inb(uint16_t port) {
  int r = port - 0x378;
  if (r == 0 && io.dataReadsAs >= 0) return static_cast<uint8_t>(io.dataReadsAs);
  return io.reg[r];
}
void Outb(uint8_t value, uint16_t port) {
  io.reg[port - 0x378] = value;
}

class DirectPortTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    io = FakeIo{};
    SetIopermCall(Ioperm);
    SetPortIoCalls(Inb, Outb);
    sys = {Path("proc"), Path("sys"), Path("lockdown")};
    fs::create_directories(sys.procDir);
  }
  void TearDown() override {
    SetIopermCall(nullptr);
    SetPortIoCalls(nullptr, nullptr);
    VemkoTest::TearDown();
  }
  std::unique_ptr<DirectPort> Open() { return DirectPort::Open(0x378, &error, sys); }
  DirectPortSystem sys;
  Error error;
};

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))

TEST_F(DirectPortTest, ReadsBackTheDataRegisterThenLeavesItAsItWas) {
  auto p = Open();
  ASSERT_TRUE(p) << error.line;
  EXPECT_EQ(io.reg[0], 0x5A) << "the data register as the firmware left it";
  EXPECT_EQ(io.reg[2], 0xC8) << "RST/VPP low before the data lines moved";
  EXPECT_EQ(p->Describe(), "direct I/O at 0x378");
  p->Write(PortReg::Control, 0x03);
  p->SafeStateNow();
  EXPECT_EQ(p->Read(PortReg::Control), 0x00);
  p->Release();
  EXPECT_EQ(io.ioperm, (std::vector<int>{1, 0}));
}

TEST_F(DirectPortTest, RefusesADataRegisterThatDoesNotReadBack) {
  const struct {
    int readsAs;
    const char* says;
  } cases[] = {
      {0xFF, "wrote 55, read FF"}, {0x00, "wrote 55, read 00"}, {0x55, "wrote AA, read 55"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    io = FakeIo{};
    io.dataReadsAs = c.readsAs;
    EXPECT_FALSE(Open());
    EXPECT_NE(
        error.line.find("vemko: the printer port at 0x378 does not read back its data register (" +
                        std::string(c.says) +
                        "): no port at that address, or the firmware left "
                        "it in ECP or EPP mode; set it to SPP"),
        std::string::npos)
        << error.line;
    EXPECT_EQ(io.ioperm, (std::vector<int>{1, 0})) << "the permission given back";
    EXPECT_EQ(io.reg[2] & 3, 0);
  }
}

// A port the kernel lists is refused before any I/O, naming the drivers and the ppdev device.
TEST_F(DirectPortTest, RefusesAPortTheKernelDrives) {
  fs::create_directories(sys.procDir + "/parport1/devices/lp");
  fs::create_directories(sys.procDir + "/parport2");
  std::ofstream(sys.procDir + "/parport1/base-addr") << "888\t1912\n";
  std::ofstream(sys.procDir + "/parport1/devices/active") << "none\n";
  std::ofstream(sys.procDir + "/parport2/base-addr") << "632\t1656\n";  // 0x278: another port
  EXPECT_FALSE(Open());
  EXPECT_EQ(error.line,
            "vemko: the kernel drives the printer port at 0x378 (parport1, driver parport_pc, used "
            "by lp): use it through ppdev with --port=/dev/parport1, or unload its drivers for "
            "direct I/O (sudo modprobe -r lp ppdev parport_pc); or use --port=sim to try the "
            "simulated board");
  EXPECT_TRUE(io.ioperm.empty());
  EXPECT_EQ(io.reg[0], 0x5A) << "nothing written";
}

TEST_F(DirectPortTest, WithoutThePermissionSaysWhy) {
  const struct {
    int err;
    const char* lockdown;  // nullptr: no such file
    const char* says;
  } cases[] = {
      {EPERM, "none [integrity] confidentiality\n",
       "the kernel is locked down (integrity), which forbids direct I/O even for root; use ppdev"},
      {EPERM, "[none] integrity confidentiality\n",
       ::geteuid() == 0 ? "not permitted even for root here" : "not permitted; run as root"},
      {EPERM, nullptr,
       ::geteuid() == 0 ? "not permitted even for root here" : "not permitted; run as root"},
      {EINVAL, "none [confidentiality]\n", "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    io = FakeIo{};
    io.permission = c.err;
    fs::remove(sys.lockdown);
    if (c.lockdown) std::ofstream(sys.lockdown) << c.lockdown;
    EXPECT_FALSE(Open());
    EXPECT_EQ(error.line.rfind("vemko: cannot reach ports 0x378-0x37A directly: ", 0), 0u)
        << error.line;
    EXPECT_NE(error.line.find(c.says), std::string::npos) << error.line;
    EXPECT_EQ(io.reg[0], 0x5A) << "nothing written";
  }
}

#else

TEST_F(DirectPortTest, OnlyOnX86) {
  EXPECT_FALSE(Open());
  EXPECT_EQ(error.line,
            "vemko: --port=direct works only on x86 Linux; use --port=/dev/parportN; or use "
            "--port=sim to try the simulated board");
}

#endif

}  // namespace
}  // namespace vemko::test
