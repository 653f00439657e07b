// Output while the board is powered never waits for a terminal or pipe that takes nothing: it is
// kept, a newer drawing of the row replacing a kept one, and goes out once there is room again,
// all of it once the board is down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sim_fixture.h"
#include "terminal/stream_sinks.h"

namespace vemko::test {
namespace {

constexpr uint16_t kControl = 0x37A;

class HeldOutputTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    ::fcntl(p[1], F_SETPIPE_SZ, 4096);
  }
  void TearDown() override {
    ::close(p[0]);
    ::close(p[1]);
    SimTest::TearDown();
  }
  // Fills the pipe to the last byte.
  void Fill() {
    int flags = ::fcntl(p[1], F_GETFL);
    ::fcntl(p[1], F_SETFL, flags | O_NONBLOCK);
    std::string block(4096, 'x');
    while (::write(p[1], block.data(), block.size()) > 0) {
    }
    while (::write(p[1], "x", 1) > 0) {
    }
    ::fcntl(p[1], F_SETFL, flags);
  }
  // Everything in the pipe, without the filling.
  std::string Drain() {
    int flags = ::fcntl(p[0], F_GETFL);
    ::fcntl(p[0], F_SETFL, flags | O_NONBLOCK);
    std::string got;
    char buf[8192];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::fcntl(p[0], F_SETFL, flags);
    size_t text = got.find_first_not_of('x');
    return text == std::string::npos ? "" : got.substr(text);
  }
  int p[2] = {-1, -1};
};

TEST_F(HeldOutputTest, APoweredBoardNeverWaitsForAFullPipe) {
  HeldOutput out(p[1]);
  PortWrite(kControl, 0x02);  // RST high: an operation runs
  Fill();
  out.Put("Programming MCU\n", false);
  out.Put("\r**   12%", true);
  out.Put("\r****  25%", true);
  EXPECT_EQ(out.Kept(), "Programming MCU\n\r****  25%")
      << "the newer drawing replaces the kept one";

  EXPECT_EQ(Drain(), "");
  out.Put("\r****** 50%", true);  // room again: out at once, still without waiting
  EXPECT_EQ(out.Kept(), "");
  EXPECT_EQ(Drain(), "Programming MCU\n\r****** 50%");

  Fill();
  out.Put("\r********100%\r\n", false);
  out.Put("\rVerify", true);
  EXPECT_EQ(out.Kept(), "\r********100%\r\n\rVerify") << "a finished row is never dropped";
  Drain();
  PortWrite(kControl, 0x00);  // the board is down: what is kept goes out, waiting if it must
  out.Put(" contents", false);
  EXPECT_EQ(out.Kept(), "");
  EXPECT_EQ(Drain(), "\r********100%\r\n\rVerify contents");
}

TEST_F(HeldOutputTest, ARegularFileIsWrittenAtOnce) {
  std::string path = Path("out.txt");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    HeldOutput out(fd);
    PortWrite(kControl, 0x03);
    out.Put("a\n", false);
    out.Put("\rb", true);
    EXPECT_EQ(out.Kept(), "");
  }
  ::close(fd);
  EXPECT_EQ(ReadFile("out.txt"), "a\n\rb");
}

}  // namespace
}  // namespace vemko::test
