// Output while the board is powered never waits for a terminal or pipe that takes nothing: it
// waits in the output queue, a newer drawing of the row replacing a waiting one, in the order it
// was given whatever descriptor it is for, and all of it is written before the program goes on
// once the board is down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/output.h"
#include "sim_fixture.h"
#include "terminal/stream_sinks.h"

namespace vemko::test {
namespace {

constexpr uint16_t kControl = 0x37A;
constexpr int kBoundMs = 10000;

struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0);
    ::fcntl(fd[1], F_SETPIPE_SZ, 4096);
  }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  // Fills the pipe to the last byte; how many bytes that took.
  size_t Fill() {
    int flags = ::fcntl(fd[1], F_GETFL);
    ::fcntl(fd[1], F_SETFL, flags | O_NONBLOCK);
    size_t n = 0;
    ssize_t w;
    while ((w = ::write(fd[1], "x", 1)) > 0) n += static_cast<size_t>(w);
    ::fcntl(fd[1], F_SETFL, flags);
    return n;
  }
  // The next n bytes, as they arrive (each within the bound).
  std::string Read(size_t n) {
    std::string got;
    char buf[4096];
    while (got.size() < n) {
      pollfd p{fd[0], POLLIN, 0};
      if (::poll(&p, 1, kBoundMs) != 1) break;
      ssize_t r = ::read(fd[0], buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  int fd[2] = {-1, -1};
};

class HeldOutputTest : public SimTest {};

TEST_F(HeldOutputTest, APoweredBoardNeverWaitsForAFullPipe) {
  Pipe pipe;
  HeldOutput out(pipe.fd[1]);
  PortWrite(kControl, 0x02);  // RST high: an operation runs
  size_t filler = pipe.Fill();
  out.Put("Programming MCU\n", false);
  out.Put("\r**   12%", true);
  out.Put("\r****  25%", true);
  EXPECT_EQ(out.Kept(), "Programming MCU\n\r****  25%")
      << "the newer drawing replaces the waiting one";

  EXPECT_EQ(pipe.Read(filler), std::string(filler, 'x'));  // room again: it goes out
  EXPECT_EQ(pipe.Read(26), "Programming MCU\n\r****  25%");

  filler = pipe.Fill();
  out.Put("\r********100%\r\n", false);
  out.Put("\rVerify", true);
  EXPECT_EQ(out.Kept(), "\r********100%\r\n\rVerify") << "a finished row is never dropped";
  EXPECT_EQ(pipe.Read(filler), std::string(filler, 'x'));
  PortWrite(kControl, 0x00);  // the board is down: what waits is written before going on
  out.Put(" contents", false);
  EXPECT_EQ(out.Kept(), "");
  const std::string all = "\r********100%\r\n\rVerify contents";
  EXPECT_EQ(pipe.Read(all.size()), all);
}

// One queue for every descriptor: a line for one does not overtake what waits for another.
TEST_F(HeldOutputTest, OutputKeepsItsOrderAcrossDescriptors) {
  Pipe out, err;
  PortWrite(kControl, 0x03);
  size_t filler = out.Fill();
  PutOutput(out.fd[1], "Programming MCU\n");
  PutOutput(err.fd[1], "vemko: a line\n");
  EXPECT_EQ(UnwrittenOutput(err.fd[1]), "vemko: a line\n") << "waits behind the full pipe";
  EXPECT_TRUE(OutputPending());
  EXPECT_EQ(out.Read(filler), std::string(filler, 'x'));
  EXPECT_EQ(out.Read(16), "Programming MCU\n");
  EXPECT_EQ(err.Read(14), "vemko: a line\n");
  PortWrite(kControl, 0x00);
  EXPECT_TRUE(DrainOutput());
  EXPECT_FALSE(OutputPending());
}

TEST_F(HeldOutputTest, ARegularFileGetsItAll) {
  std::string path = Path("out.txt");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    HeldOutput out(fd);
    PortWrite(kControl, 0x03);
    out.Put("a\n", false);
    out.Put("\rb", true);
  }  // flushed, waiting as long as it takes
  ::close(fd);
  EXPECT_EQ(ReadFile("out.txt"), "a\n\rb");
}

}  // namespace
}  // namespace vemko::test
