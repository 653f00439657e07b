#include "platform/shared_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <sstream>

#include "fixture.h"
#include "platform/signals.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

class SharedFilesTest : public VemkoTest {};

// The mode a file gets under umask mask.
mode_t ModeMadeUnder(mode_t mask, const std::function<void()>& make, const std::string& path) {
  const mode_t old = umask(mask);
  make();
  umask(old);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

TEST_F(SharedFilesTest, LinesAreAppendedToWhatTheFileHeld) {
  WriteFile("log", "old\n");
  AppendFile f;
  Error error;
  ASSERT_TRUE(f.Open("log", &error)) << error.line;
  ASSERT_TRUE(f.AppendLine("one", &error)) << error.line;
  ASSERT_TRUE(f.AppendLine("two", &error)) << error.line;
  EXPECT_EQ(ReadFile("log"), "old\none\ntwo\n");
}

// A file whose last line was left without its line break (a writer killed before it took its
// short line out, an editor that drops the last break): each line still stands on its own.
TEST_F(SharedFilesTest, ALineLeftWithoutItsBreakGetsOneBeforeTheNext) {
  for (const char* held : {"{\"partial\":", ""}) {
    WriteFile("log", held);
    AppendFile f;
    Error error;
    ASSERT_TRUE(f.Open("log", &error)) << error.line;
    ASSERT_TRUE(f.AppendLine("one", &error)) << error.line;
    ASSERT_TRUE(f.AppendLine("two", &error)) << error.line;
    EXPECT_EQ(ReadFile("log"), std::string(held) + (*held ? "\n" : "") + "one\ntwo\n");
  }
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

// The line of a run a signal is ending waits for the lock a little while only, and nothing goes
// into the file without it.
TEST_F(SharedFilesTest, ALineThatWaitsBoundedForTheLockGoesInOnlyUnderIt) {
  AppendFile f;
  Error error;
  ASSERT_TRUE(f.Open("log", &error)) << error.line;
  const int other = ::open(Path("log").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  bool busy = false;
  EXPECT_FALSE(f.AppendLineWithin("cut short", 30, &busy, &error));
  EXPECT_TRUE(busy);
  EXPECT_NE(error.line.find("another writer holds it"), std::string::npos) << error.line;
  EXPECT_EQ(ReadFile("log"), "");
  ASSERT_EQ(::flock(other, LOCK_UN), 0);
  EXPECT_TRUE(f.AppendLineWithin("cut short", 30, &busy, &error)) << error.line;
  EXPECT_FALSE(busy);
  EXPECT_EQ(ReadFile("log"), "cut short\n");
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is let go after the line";
  ::close(other);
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

// The log and the lock file are made for sharing: 0666 less the umask, as every file the program
// makes, so that a group sharing a directory (umask 002) can all add to them.
TEST_F(SharedFilesTest, TheLogAndTheLockAreMadeWithTheUmasksMode) {
  for (mode_t mask : {022, 002}) {
    SCOPED_TRACE(mask);
    std::remove(Path("log").c_str());
    std::remove(Path("count.lock").c_str());
    AppendFile f;
    Error error;
    EXPECT_EQ(ModeMadeUnder(
                  mask, [&] { EXPECT_TRUE(f.Open("log", &error)) << error.line; }, Path("log")),
              0666 & ~mask);
    WriteFile("count", "1\n");
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(ModeMadeUnder(
                  mask, [&] { EXPECT_TRUE(WaitForLockBeside("count", &lock, &error)); },
                  Path("count.lock")),
              0666 & ~mask);
  }
}

// A log an earlier version left with no permissions is refused with its mend, whoever opens it:
// root, whom the system lets in (a real file), and any other user, whom it does not.
TEST_F(SharedFilesTest, ALogWithoutPermissionsIsRefusedWithItsMend) {
  const std::string mend =
      "vemko: error 5: cannot append to 'log': its permissions are 0000, so no other user can "
      "read it or add to it (chmod 644 'log')";
  WriteFile("log", "old\n");
  ASSERT_EQ(chmod(Path("log").c_str(), 0), 0);
  AppendFile f;
  Error error;
  EXPECT_FALSE(f.Open("log", &error));
  EXPECT_EQ(error.line, mend);
  EXPECT_EQ(error.number, 5);
  EXPECT_FALSE(f.IsOpen());

  VirtualFileSystem vfs;
  vfs.AddFile("log", "old\n", 0);
  SetFileSystem(&vfs);
  EXPECT_FALSE(f.Open("log", &error));
  EXPECT_EQ(error.line, mend);
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

// A pipe or a device in the log's place is refused at once, without waiting for a reader.
TEST_F(SharedFilesTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  VirtualFileSystem vfs;
  vfs.AddFifo("fifo");
  SetFileSystem(&vfs);
  AppendFile f;
  Error error;
  EXPECT_FALSE(f.Open("fifo", &error));
  EXPECT_EQ(error.line, "vemko: error 5: cannot append to 'fifo': not a regular file");
  EXPECT_EQ(vfs.OpenCount(), 0u);
  // Opened, the descriptor blocks again.
  ASSERT_TRUE(f.Open("log", &error)) << error.line;
  ASSERT_TRUE(f.AppendLine("one", &error)) << error.line;
  EXPECT_EQ(vfs.Contents("log"), "one\n");
}

TEST_F(SharedFilesTest, AFullDiskAtOpenIsAWriteError) {
  VirtualFileSystem vfs;
  vfs.openErrors["log"] = ENOSPC;
  SetFileSystem(&vfs);
  AppendFile f;
  Error error;
  EXPECT_FALSE(f.Open("log", &error));
  EXPECT_EQ(error.number, 101);
  EXPECT_EQ(error.line, "vemko: error 101: cannot append to 'log': No space left on device");
}

// Every line is on the disk before AppendLine says so; a sync that fails (a write-back error) is
// said, and the line is taken out again, as the caller then says it is not in the log.
TEST_F(SharedFilesTest, EveryLineIsSyncedAndAFailedSyncIsSaid) {
  VirtualFileSystem vfs;
  SetFileSystem(&vfs);
  AppendFile f;
  Error error;
  ASSERT_TRUE(f.Open("log", &error));
  ASSERT_TRUE(f.AppendLine("one", &error));
  EXPECT_EQ(vfs.fileSyncs, 1);
  ASSERT_TRUE(f.AppendLine("two", &error));
  EXPECT_EQ(vfs.fileSyncs, 2);
  vfs.fsyncError = EIO;
  EXPECT_FALSE(f.AppendLine("three", &error));
  EXPECT_EQ(error.number, 101);
  EXPECT_EQ(error.line, "vemko: error 101: cannot write 'log': Input/output error");
  EXPECT_EQ(vfs.Contents("log"), "one\ntwo\n");
}

// One writer's line goes in short and is cut back; another writer that came meanwhile either waits
// for the lock or says it could not write: a line it reports written is never cut away with the
// first one's.
class OtherWriterDuringAShortWrite : public VirtualFileSystem {
 public:
  AppendFile* other = nullptr;
  bool otherWrote = false;
  Error otherError;
  ssize_t Write(int fd, const void* buf, size_t count) override {
    if (!other) return VirtualFileSystem::Write(fd, buf, count);
    AppendFile* writer = other;
    other = nullptr;
    ssize_t half = VirtualFileSystem::Write(fd, buf, count / 2);
    otherWrote = writer->AppendLine("other", &otherError);
    return half;
  }
};

TEST_F(SharedFilesTest, ALineCutBackNeverTakesAnotherWritersLineWithIt) {
  OtherWriterDuringAShortWrite vfs;
  SetFileSystem(&vfs);
  AppendFile first, second;
  Error error;
  ASSERT_TRUE(first.Open("log", &error));
  ASSERT_TRUE(second.Open("log", &error));
  ASSERT_TRUE(first.AppendLine("whole", &error));
  vfs.other = &second;
  EXPECT_FALSE(first.AppendLine("a line that goes in short", &error));
  const std::string log = vfs.Contents("log");
  if (vfs.otherWrote)
    EXPECT_NE(log.find("other\n"), std::string::npos) << log;
  else
    EXPECT_NE(vfs.otherError.line.find("cannot lock"), std::string::npos) << vfs.otherError.line;
  EXPECT_EQ(log.find("a line"), std::string::npos) << log;
}

// flock needs no write access: a lock file another user made, which this one may only read,
// serves; a link planted at the lock's name is not followed; a wait cut short by a signal leaves
// no descriptor open.
TEST_F(SharedFilesTest, TheLockFileIsOpenedForReadingOnlyAndNeverThroughALink) {
  VirtualFileSystem vfs;
  SetFileSystem(&vfs);
  vfs.AddFile("count", "1\n");
  vfs.AddFile("count.lock", "", 0444);
  Error error;
  std::unique_ptr<FileLock> lock;
  EXPECT_TRUE(WaitForLockBeside("count", &lock, &error)) << error.line;
  lock.reset();

  vfs.AddFile("other", "1\n");
  vfs.AddLink("other.lock", "planted");
  EXPECT_FALSE(WaitForLockBeside("other", &lock, &error));
  EXPECT_NE(error.line.find("other.lock"), std::string::npos) << error.line;
  EXPECT_FALSE(vfs.Exists("planted"));
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

class SignalDuringTheLocksWait : public VirtualFileSystem {
 public:
  int Flock(int, int) override {
    RaiseInterrupt(SIGTERM);
    errno = EINTR;
    return -1;
  }
};

TEST_F(SharedFilesTest, AWaitForTheLockCutShortLeavesNoDescriptor) {
  SignalDuringTheLocksWait vfs;
  SetFileSystem(&vfs);
  vfs.AddFile("count", "1\n");
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(ExitCodeOf([&] {
              Error error;
              WaitForLockBeside("count", &lock, &error);
            }),
            128 + SIGTERM);
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

}  // namespace
}  // namespace vemko::test
