// The output queue: written in order by a thread of its own, which leaves the signals from outside
// to the program's thread and lets a crash in it reach the crash handler. The chunk the writer
// has taken is out of reach of what changes the waiting ones: a newer redraw and the lines taken
// at the very end.
#include "platform/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "fixture.h"
#include "full_pipe.h"
#include "platform/signals.h"
#include "proc_status.h"

namespace vemko::test {
namespace {

// The signals the thread of that name holds blocked, as the kernel says; none without it.
std::optional<uint64_t> BlockedIn(const std::string& threadName) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == threadName)
      return SignalSetOf((task.path() / "status").string(), "SigBlk");
  }
  return std::nullopt;
}

using OutputTest = VemkoTest;

constexpr uint16_t kControl = 0x37A;

// A redraw bigger than the pipe, put while the pipe is full; returns once the writer has begun
// writing it (its first bytes are in the pipe, the filler read), so that it is in flight.
std::string PutInFlight(FullPipe& pipe, char c) {
  const size_t filler = pipe.Fill();
  const std::string big = "\r" + std::string(3 * 4096, c);
  PutOutput(pipe.WriteEnd(), big, true);
  EXPECT_EQ(pipe.Read(filler), std::string(filler, 'x'));
  EXPECT_TRUE(pipe.Arrived()) << "the writer has begun the chunk";
  return big;
}

// A newer redraw replaces one that waits, never the one being written.
TEST_F(OutputTest, ARedrawIsNeverMergedIntoTheChunkBeingWritten) {
  FullPipe pipe;
  PortWrite(kControl, 0x02);  // the board is powered: output only queues
  const std::string first = PutInFlight(pipe, '1');
  PutOutput(pipe.WriteEnd(), "\r**  25%", true);
  PutOutput(pipe.WriteEnd(), "\r*** 37%", true);  // replaces 25%, which waits
  const std::string all = first + "\r*** 37%";
  EXPECT_EQ(pipe.Read(all.size()), all);
  PortWrite(kControl, 0x00);
  EXPECT_TRUE(DrainOutput());
  EXPECT_EQ(pipe.Rest(), "");
}

// At the very end, the lines waiting for stderr are taken out of the queue; the chunk being
// written stays, and so does everything for other descriptors behind it.
TEST_F(OutputTest, TheLinesTakenAtTheEndLeaveTheChunkInFlight) {
  FullPipe err, outPipe;
  PortWrite(kControl, 0x02);
  const std::string first = PutInFlight(err, 'e');
  PutOutput(err.WriteEnd(), "vemko: a line\n");
  PutOutput(outPipe.WriteEnd(), "Programming MCU\n");
  WriteWaitingAtOnce(err.WriteEnd());  // the pipe takes nothing now: the line is dropped
  EXPECT_EQ(err.Read(first.size()), first) << "the chunk in flight goes out whole";
  EXPECT_EQ(outPipe.Read(16), "Programming MCU\n") << "and what waits behind it";
  PortWrite(kControl, 0x00);
  EXPECT_TRUE(DrainOutput());
  EXPECT_EQ(err.Rest(), "");
}

// Once a signal is to end the program, output that goes out is waited for however slowly it
// goes: only a second in which nothing at all is written ends the wait.
TEST_F(OutputTest, OutputGoingOutSlowlyIsNotStandingStill) {
  FullPipe pipe;
  const std::string data(6 * 4096, 's');
  std::string got;
  std::thread reader([&] {
    // A page about every 300 ms: the whole chunk takes several seconds.
    while (got.size() < data.size() && pipe.Arrived()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      got += pipe.Read(std::min<size_t>(4096, data.size() - got.size()));
    }
  });
  PortWrite(kControl, 0x02);
  PutOutput(pipe.WriteEnd(), data);
  RaiseInterrupt(SIGTERM);
  const bool written = DrainOutput();
  ClearInterrupt();
  reader.join();
  EXPECT_TRUE(written) << "a slow chunk was taken for one standing still";
  EXPECT_EQ(got.size(), data.size());
  PortWrite(kControl, 0x00);
}

// Output that stood still is not waited for a second time, but only until a chunk goes out:
// what comes after that is waited for again.
TEST_F(OutputTest, OutputThatMovesAgainIsWaitedForAgain) {
  FullPipe pipe;
  const size_t filler = pipe.Fill();
  PortWrite(kControl, 0x02);
  PutOutput(pipe.WriteEnd(), "stuck\n");
  RaiseInterrupt(SIGTERM);
  EXPECT_FALSE(DrainOutput()) << "nothing went out for a second";
  EXPECT_FALSE(DrainOutput()) << "nor is it waited for again";
  EXPECT_EQ(pipe.Read(filler + 6), std::string(filler, 'x') + "stuck\n");
  // The writer counts the chunk as gone only once its write has returned, a moment after the
  // reader has it: until then the queue has not moved, and a drain rightly gives up at once.
  for (int i = 0; i < 10000 && OutputPending(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(OutputPending()) << "the writer never finished the chunk the reader took";
  const size_t again = pipe.Fill();
  PutOutput(pipe.WriteEnd(), "next\n");
  std::string got;
  std::thread reader([&] {
    // Well inside the second of grace, so that a loaded machine still reads in time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = pipe.Read(again + 5);
  });
  const bool written = DrainOutput();
  reader.join();
  ClearInterrupt();
  EXPECT_TRUE(written) << "the queue had moved since it stood still";
  EXPECT_EQ(got, std::string(again, 'x') + "next\n");
  PortWrite(kControl, 0x00);
}

TEST_F(OutputTest, TheWriterLeavesOnlyTheCrashSignalsThrough) {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  PutOutput(null, "started\n");  // the writer runs from the first output on
  ::close(null);
  std::optional<uint64_t> blocked = BlockedIn("vemko-output");
  if (!blocked) FAIL() << "no writer thread";
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    EXPECT_FALSE(InSignalSet(blocked, sig)) << SignalName(sig) << " must reach the crash handler";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGTSTP, SIGWINCH, SIGRTMIN})
    EXPECT_TRUE(InSignalSet(blocked, sig)) << SignalName(sig) << " is for the program's thread";
}

}  // namespace
}  // namespace vemko::test
