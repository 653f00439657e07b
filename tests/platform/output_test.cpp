// The output queue: written in order by a thread of its own, which leaves the signals from outside
// to the program's thread and lets a crash in it reach the crash handler.
#include "platform/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fixture.h"
#include "platform/numbers.h"
#include "platform/signals.h"

namespace vemko::test {
namespace {

// The signals the thread of that name holds blocked, as the kernel says; none without it.
std::optional<uint64_t> BlockedIn(const std::string& threadName) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != threadName) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) {
        size_t at = line.find_first_not_of(" \t", 7);
        return LeadingNumber<uint64_t>(std::string_view(line).substr(at), 16);
      }
  }
  return std::nullopt;
}

bool Has(uint64_t mask, int sig) {
  return (mask >> (sig - 1)) & 1;
}

using OutputTest = VemkoTest;

TEST_F(OutputTest, TheWriterLeavesOnlyTheCrashSignalsThrough) {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  PutOutput(null, "started\n");  // the writer runs from the first output on
  ::close(null);
  std::optional<uint64_t> blocked = BlockedIn("vemko-output");
  ASSERT_TRUE(blocked) << "no writer thread";
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    EXPECT_FALSE(Has(*blocked, sig)) << SignalName(sig) << " must reach the crash handler";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGTSTP, SIGWINCH, SIGRTMIN})
    EXPECT_TRUE(Has(*blocked, sig)) << SignalName(sig) << " is for the program's thread";
}

}  // namespace
}  // namespace vemko::test
