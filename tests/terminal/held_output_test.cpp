// Output while the board is powered never waits for a terminal or pipe that takes nothing: it
// waits in the output queue, a newer drawing of the row replacing a waiting one, in the order it
// was given whatever descriptor it is for, and all of it is written before the program goes on
// once the board is down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "full_pipe.h"
#include "platform/output.h"
#include "sim_fixture.h"
#include "terminal/stream_sinks.h"

namespace vemko::test {
namespace {

constexpr uint16_t kControl = 0x37A;

class HeldOutputTest : public SimTest {};

TEST_F(HeldOutputTest, APoweredBoardNeverWaitsForAFullPipe) {
  FullPipe pipe;
  HeldOutput out(pipe.WriteEnd());
  PortWrite(kControl, 0x02);  // RST high: an operation runs
  size_t filler = pipe.Fill();
  out.Put("Programming MCU\n", false);
  out.Put("\r**   12%", true);
  out.Put("\r****  25%", true);
  EXPECT_EQ(pipe.Read(filler), std::string(filler, 'x'));  // room again: it goes out
  EXPECT_EQ(pipe.Read(26), "Programming MCU\n\r****  25%")
      << "the newer drawing replaces the waiting one";

  filler = pipe.Fill();
  out.Put("\r********100%\r\n", false);
  out.Put("\rVerify", true);
  EXPECT_TRUE(OutputPending());
  EXPECT_EQ(pipe.Read(filler), std::string(filler, 'x'));
  PortWrite(kControl, 0x00);  // the board is down: what waits is written before going on
  out.Put(" contents", false);
  EXPECT_FALSE(OutputPending());
  const std::string all = "\r********100%\r\n\rVerify contents";
  EXPECT_EQ(pipe.Rest(), all) << "a finished row is never dropped";
}

// One queue for every descriptor: a line for one does not overtake what waits for another.
TEST_F(HeldOutputTest, OutputKeepsItsOrderAcrossDescriptors) {
  FullPipe out, err;
  PortWrite(kControl, 0x03);
  size_t filler = out.Fill();
  PutOutput(out.WriteEnd(), "Programming MCU\n");
  PutOutput(err.WriteEnd(), "vemko: a line\n");
  EXPECT_EQ(err.Rest(), "") << "waits behind the full pipe";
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
