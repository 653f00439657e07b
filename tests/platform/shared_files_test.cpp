/*
 * Checks two ways in which programs share a file: adding whole lines to its end, and holding a
 * lock in a separate file beside it. The append tests open a file by name, add lines and read it
 * back, once with writes cut short by a replaced file system and once with several processes at
 * work. The lock tests compare the inode number of the lock file before and after, to see that it
 * is still the same file. A refusal comes back as false, with a text in error.line that says what
 * failed.
 */
#include "platform/shared_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "fixture.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

class SharedFilesTest : public VemkoTest {};

TEST_F(SharedFilesTest, LinesAreAppendedToWhatTheFileHeld) {
  WriteFile("log", "old\n");
  AppendFile f;
  Error error;
  ASSERT_TRUE(f.Open("log", &error)) << error.line;
  ASSERT_TRUE(f.AppendLine("one", &error)) << error.line;
  ASSERT_TRUE(f.AppendLine("two", &error)) << error.line;
  EXPECT_EQ(ReadFile("log"), "old\none\ntwo\n");
}

TEST_F(SharedFilesTest, WhatCannotBeAppendedToIsRefusedAtOpen) {
  // A directory is there but cannot be written to, while nodir/log lacks its parent, so the two
  // refusals have different causes.
  mkdir(Path("sub").c_str(), 0755);
  AppendFile f;
  Error error;
  EXPECT_FALSE(f.Open("sub", &error));
  EXPECT_NE(error.line.find("sub"), std::string::npos) << error.line;
  EXPECT_FALSE(f.Open("nodir/log", &error));
  EXPECT_NE(error.line.find("nodir/log"), std::string::npos) << error.line;
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(SharedFilesTest, ALineThatGoesInShortIsTakenOutAndSaid) {
  // Half the bytes go in and the call reports that half as a success, so the shortfall shows only
  // in the returned count, never in errno.
  FilteredWrites halfWrites(
      [](int fd, const void* buf, size_t count) -> ssize_t { return ::write(fd, buf, count / 2); });
  AppendFile f;
  Error error;
  ASSERT_TRUE(f.Open("log", &error));
  ASSERT_TRUE(f.AppendLine("whole", &error));
  // Put in only after a whole line has been written, so that there is earlier content which taking
  // out the broken line must spare.
  SetFileSystem(&halfWrites);
  EXPECT_FALSE(f.AppendLine("a line that does not fit", &error));
  EXPECT_NE(error.line.find("bytes written"), std::string::npos) << error.line;
  EXPECT_EQ(ReadFile("log"), "whole\n");
}

TEST_F(SharedFilesTest, ProgramsAppendingAtOnceTearNoLine) {
  constexpr int kPrograms = 4, kEach = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Opened in each child after the fork, so the children share no file offset that would keep
      // their lines apart for them.
      AppendFile f;
      Error error;
      // _exit leaves without running the exit handlers and flushing the buffers inherited from the
      // parent. Status 2 means the open failed, 3 that a line did.
      if (!f.Open("log", &error)) _exit(2);
      // Long lines, so that a write that is not one piece would show.
      for (int i = 0; i < kEach; ++i)
        if (!f.AppendLine(
                std::to_string(p) + ":" + std::to_string(i) + ":" + std::string(3000, 'x'), &error))
          _exit(3);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(ReadFile("log"));
  std::set<std::string> seen;
  for (std::string line; std::getline(in, line);) {
    // A line looks like "2:17:xxx...": what follows the last colon must be exactly 3000 long, and
    // "2:17" goes into the set. With 4 * 50 = 200 different entries no line is missing.
    EXPECT_EQ(line.size() - line.rfind(':') - 1, 3000u) << line.substr(0, 20);
    seen.insert(line.substr(0, line.rfind(':')));
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kPrograms * kEach));
}

TEST_F(SharedFilesTest, TheLockIsAFileBesideThatNoReplacementTouches) {
  Error error;
  WriteFile("count", "1\n");
  {
    std::unique_ptr<FileLock> lock;
    ASSERT_TRUE(WaitForLockBeside("count", &lock, &error)) << error.line;
    struct stat before;
    ASSERT_EQ(stat(Path("count.lock").c_str(), &before), 0);
    // The file itself is replaced while the lock is held; the lock's own file stays the same.
    WriteFile("count.new", "2\n");
    ASSERT_EQ(rename(Path("count.new").c_str(), Path("count").c_str()), 0);
    struct stat after;
    ASSERT_EQ(stat(Path("count.lock").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
  }
  EXPECT_EQ(ReadFile("count"), "2\n");
  std::unique_ptr<FileLock> none;
  EXPECT_FALSE(WaitForLockBeside(Path("nodir/count"), &none, &error));
  EXPECT_NE(error.line.find("nodir/count.lock"), std::string::npos) << error.line;
}

// A file whose name is as long as the system allows still has a lock beside it, and a link to the
// file finds the same lock file.
TEST_F(SharedFilesTest, TheLockOfAFileWithTheLongestNameOrReachedByALink) {
  // With ".lock" added the name would be 260 bytes, over the limit of 255, so LockFileName has to
  // come up with another one.
  const std::string name(255, 'c');
  WriteFile(name, "1\n");
  ASSERT_EQ(symlink(name.c_str(), Path("alias").c_str()), 0);
  Error error;
  std::unique_ptr<FileLock> lock;
  ASSERT_TRUE(WaitForLockBeside(name, &lock, &error)) << error.line;
  struct stat held, viaLink;
  ASSERT_EQ(stat(Path(LockFileName(name)).c_str(), &held), 0);
  // Let go first, so that the request through the link does not meet a lock this test still holds.
  lock.reset();
  ASSERT_TRUE(WaitForLockBeside("alias", &lock, &error)) << error.line;
  EXPECT_FALSE(FileExists("alias.lock"));
  ASSERT_EQ(stat(Path(LockFileName(name)).c_str(), &viaLink), 0);
  EXPECT_EQ(held.st_ino, viaLink.st_ino);
}

}  // namespace
}  // namespace vemko::test
