/*
 * Checks TakeSerialNumber, which reads a decimal number from a file, hands it out and leaves that
 * number plus the given step as the file's new text. A refusal, whether by the caller's check or
 * by the file itself, comes back as ok false with the reason in why. Most tests use real files in
 * the fixture's directory, and one forks processes that compete for a single file. The last two
 * set a VirtualFileSystem, to make a directory sync fail and to offer a pipe.
 */
#include "state/serial_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "fixture.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "virtual_fs.h"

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
  // The text has no line end, while a taking writes one, so even a rewrite of the same number
  // would show in the last check.
  WriteFile("serial", "70000");
  SerialTaken t =
      TakeSerialNumber("serial", 1, [](uint64_t n) { return "no room for " + std::to_string(n); });
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.why, "no room for 70000");
  EXPECT_EQ(ReadFile("serial"), "70000");
}

// Leading zeros are read as they always were, within 20 characters, and a Windows line end too.
TEST_F(SerialFileTest, ReadsTheFormsItHasAlwaysRead) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"0042\n", 42}, {"00000000000000000042", 42}, {"7\r\n", 7}, {"0\n", 0}};
  for (const auto& [text, number] : cases) {
    WriteFile("serial", text);
    SerialTaken t = TakeSerialNumber("serial", 1, nullptr);
    ASSERT_TRUE(t.ok) << text << ": " << t.why;
    EXPECT_EQ(t.number, number) << text;
  }
}

TEST_F(SerialFileTest, AFileWithoutANumberIsRefusedAndKept) {
  // Twenty nines keep within the 20 characters but exceed the 64-bit maximum,
  // 18446744073709551615. The last text is only 42 in value but has 21 digits.
  for (const char* text : {"", "abc\n", "12 \n", "-3\n", "0x10\n", "1\n2\n",
                           "99999999999999999999\n", "+3\n", "\n", "000000000000000000042\n"}) {
    WriteFile("serial", text);
    SerialTaken t = TakeSerialNumber("serial", 1, nullptr);
    EXPECT_FALSE(t.ok) << text;
    EXPECT_NE(t.why.find("serial"), std::string::npos) << t.why;
    EXPECT_EQ(ReadFile("serial"), text);
  }
  // This is the largest uint64_t: adding the step of 1 would wrap to 0, so there is no next number
  // to leave.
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
        // 0 tells the parent of a failed taking; the file starts at 1 and counts up, so it cannot
        // be a number given.
        uint64_t n = t.ok ? t.number : 0;
        // Eight bytes are well under PIPE_BUF, so writes from different children cannot mix within
        // one number.
        if (write(fds[1], &n, sizeof n) != sizeof n) _exit(2);
      }
      // _exit keeps the child out of the parent's part of the test and does not flush stdio
      // buffers copied by the fork.
      _exit(0);
    }
    children.push_back(pid);
  }
  // The read loop ends only when no write end is left open, so the parent has to close its own or
  // it would wait for ever.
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
  // Four children take 40 numbers each, 1 to 160, which leaves 161.
  EXPECT_EQ(ReadFile("serial"), std::to_string(kPrograms * kEach + 1) + "\n");
}

// The number is given only once the new file's rename is on the disk, its directory synced: after a
// power cut the old number could come back otherwise. A failing sync gives no number, and the one
// it would have been is left out.
TEST_F(SerialFileTest, ANumberIsGivenOnlyOnceItsDirectoryIsSynced) {
  VirtualFileSystem vfs;
  SetFileSystem(&vfs);
  vfs.AddDir("shared");
  vfs.AddFile("shared/serial", "1000\n");
  SerialTaken t = TakeSerialNumber("shared/serial", 1, nullptr);
  ASSERT_TRUE(t.ok) << t.why;
  EXPECT_EQ(vfs.syncedDirs, std::vector<std::string>{"shared"});
  vfs.dirFsyncError = EIO;
  t = TakeSerialNumber("shared/serial", 1, nullptr);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.why,
            "vemko: error 101: cannot write 'shared/serial': Input/output error (syncing its "
            "directory 'shared')");
  // The first taking left 1001. The second had already put 1002 in place when the sync failed, so
  // 1001 is given to nobody.
  EXPECT_EQ(vfs.Contents("shared/serial"), "1002\n");
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

// A pipe named as the serial file would hold the run up until something wrote to it.
TEST_F(SerialFileTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  VirtualFileSystem vfs;
  SetFileSystem(&vfs);
  vfs.AddFifo("fifo");
  SerialTaken t = TakeSerialNumber("fifo", 1, nullptr);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.why, "vemko: error 5: cannot open 'fifo': not a regular file");
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

}  // namespace
}  // namespace vemko::test
