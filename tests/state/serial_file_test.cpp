/*
 * Each test writes a small text file, takes a number from it, and checks both the result and what
 * the file holds afterwards. A successful take returns the stored number and leaves that number
 * plus the step for the next caller. The last test forks programs that share one file and report
 * their numbers to the parent through a pipe.
 */
#include "state/serial_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "fixture.h"
#include "platform/process.h"

namespace vemko::test {
namespace {

class SerialFileTest : public VemkoTest {};

TEST_F(SerialFileTest, TakesTheNumberAndLeavesTheNextBesideItsLock) {
  WriteFile("serial", "1000\n");
  SerialTaken t = TakeSerialNumber("serial", 5, nullptr);
  ASSERT_TRUE(t.ok) << t.why;
  EXPECT_EQ(t.number, 1000u);
  EXPECT_EQ(ReadFile("serial"), "1005\n");
  EXPECT_TRUE(FileExists("serial.lock"));
  t = TakeSerialNumber("serial", 5, nullptr);
  EXPECT_EQ(t.number, 1005u);
  EXPECT_EQ(ReadFile("serial"), "1010\n");
}

TEST_F(SerialFileTest, ANumberTheCheckRefusesIsNotTaken) {
  WriteFile("serial", "70000");
  SerialTaken t =
      TakeSerialNumber("serial", 1, [](uint64_t n) { return "no room for " + std::to_string(n); });
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.why, "no room for 70000");
  EXPECT_EQ(ReadFile("serial"), "70000");
}

TEST_F(SerialFileTest, AFileWithoutANumberIsRefusedAndKept) {
  // The last text has 20 digits and exceeds the uint64_t maximum, 18446744073709551615.
  for (const char* text :
       {"", "abc\n", "12 \n", "-3\n", "0x10\n", "1\n2\n", "99999999999999999999\n"}) {
    WriteFile("serial", text);
    SerialTaken t = TakeSerialNumber("serial", 1, nullptr);
    EXPECT_FALSE(t.ok) << text;
    EXPECT_NE(t.why.find("serial"), std::string::npos) << t.why;
    EXPECT_EQ(ReadFile("serial"), text);
  }
  // This value fits uint64_t, but adding the step of 1 would wrap the next number to 0.
  WriteFile("serial", "18446744073709551615\n");
  EXPECT_FALSE(TakeSerialNumber("serial", 1, nullptr).ok);
}

TEST_F(SerialFileTest, AMissingFileIsSaidAsAFileError) {
  SerialTaken t = TakeSerialNumber("missing", 1, nullptr);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.why.rfind("vemko: error 2: ", 0), 0u) << t.why;
  EXPECT_NE(t.why.find("'missing'"), std::string::npos) << t.why;
  EXPECT_FALSE(FileExists("missing"));
}

TEST_F(SerialFileTest, ProgramsTakingFromOneFileAtOnceNeverGetTheSameNumber) {
  WriteFile("serial", "1\n");
  constexpr int kPrograms = 4, kEach = 40;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      for (int i = 0; i < kEach; ++i) {
        SerialTaken t = TakeSerialNumber("serial", 1, nullptr);
        // The file starts at 1, so 0 can stand for a failed take.
        uint64_t n = t.ok ? t.number : 0;
        // Writes of 8 bytes are within PIPE_BUF, so numbers from different children never
        // interleave.
        if (write(fds[1], &n, sizeof n) != sizeof n) _exit(2);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  // While the parent held this end open, the read loop below would never see end of file.
  close(fds[1]);
  std::set<uint64_t> seen;
  uint64_t n;
  int count = 0;
  while (read(fds[0], &n, sizeof n) == sizeof n) {
    ++count;
    EXPECT_NE(n, 0u);
    EXPECT_TRUE(seen.insert(n).second) << n << " given twice";
  }
  close(fds[0]);
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(count, kPrograms * kEach);
  // 4 * 40 takes use up 1 to 160, leaving 161.
  EXPECT_EQ(ReadFile("serial"), std::to_string(kPrograms * kEach + 1) + "\n");
}

}  // namespace
}  // namespace vemko::test
