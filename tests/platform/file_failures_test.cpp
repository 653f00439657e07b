// The file services' failure paths, met through the in-memory file system as a user meets them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "fixture.h"
#include "platform/atomic_replace.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

// Puts an in-memory file system under the file services. A test makes it fail through its public
// fields (spaceLeft, renameError, interruptions and others), calls the services as usual, then
// checks the error as well as the names, contents and open files left behind.
class FileFailuresTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    SetFileSystem(&vfs);
  }
  // Saves data as one record, as an image is saved; the error, number 0 when saved.
  Error Save(const std::string& name, const std::string& data) {
    // The chain stops at the first step that fails, and err then holds that step's reason.
    // CloseFile is not reached after a failed write, so WriteRecords must itself release the file
    // and remove any temporary one.
    File f;
    Error err;
    if (OpenForWrite(name, static_cast<int>(data.size()), &f, &err) &&
        WriteRecords(f, data.data(), 1, &err) && CloseFile(f, &err))
      return Error{};
    return err;
  }
  // The whole file as records of one byte; the error's number, 0 when read.
  int Read(const std::string& name, std::string* data) {
    bool missing = false;
    Error err;
    return ReadWholeFile(name, 1 << 20, data, &missing, &err) ? 0 : err.number;
  }
  // Installed by address, so a test can assign a fresh file system to it and go on without
  // installing it again.
  VirtualFileSystem vfs;
};

TEST_F(FileFailuresTest, ReadsThatReturnLessOrAreInterruptedStillReadEverything) {
  const std::string bytes(1000, 'x');
  // 1002 bytes in records of 500: two whole records and a tail of two bytes.
  vfs.AddFile("a.bin", bytes + "yz");
  for (size_t chunk : {1, 7, 999}) {
    SCOPED_TRACE(chunk);
    // With short reads a record arrives in pieces, so the count has to come from the bytes
    // gathered, not from what a single read returns.
    vfs.readChunk = chunk;
    vfs.interruptions = 3;  // the open and the first reads
    File f;
    Error err;
    ASSERT_TRUE(OpenReadOnly("a.bin", 500, &f, &err)) << err.line;
    char buf[1002] = {};
    int got = 0;
    ASSERT_TRUE(ReadRecords(f, buf, 2, &got, &err)) << err.line;
    EXPECT_EQ(got, 2);
    EXPECT_EQ(std::string(buf, 1000), bytes);
    // A short tail is no error: the call succeeds with a count of 0, yet the two bytes are placed
    // at the start of the buffer.
    ASSERT_TRUE(ReadRecords(f, buf, 1, &got, &err));
    EXPECT_EQ(got, 0) << "two bytes are no whole record";
    EXPECT_EQ(std::string(buf, 2), "yz");
    EXPECT_TRUE(CloseFile(f, &err));
  }
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

TEST_F(FileFailuresTest, OpenAndReadErrorsCarryTheirNumbers) {
  vfs.AddFile("secret.bin", "x", 0200);
  vfs.AddDir("sub");
  const struct {
    const char* name;
    int number;
    std::string line;
  } cases[] = {
      {"secret.bin", 5, "vemko: error 5: cannot open 'secret.bin': Permission denied"},
      {"sub", 5, "vemko: error 5: cannot open 'sub': Is a directory"},
      {"missing.bin", 2, "vemko: error 2: cannot open 'missing.bin': No such file or directory"},
      {"nodir/x.bin", 3, "vemko: error 3: cannot open 'nodir/x.bin': No such file or directory"},
      {"odd\nname", 2, "vemko: error 2: cannot open 'odd\\x0Aname': No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    Error err;
    EXPECT_FALSE(OpenReadOnly(c.name, 1, &f, &err));
    EXPECT_EQ(err.number, c.number);
    EXPECT_EQ(err.line, c.line);
  }
  vfs.AddFile("bad.bin", "x");
  vfs.openErrors["bad.bin"] = EIO;
  std::string data;
  EXPECT_EQ(Read("bad.bin", &data), 100);
  // What only the system gives: a full disk or quota, too many open files, a loop of links.
  for (const auto& [cause, number] :
       {std::pair{ENOSPC, 101}, {EDQUOT, 101}, {EMFILE, 4}, {ENFILE, 4}, {ELOOP, 3}}) {
    SCOPED_TRACE(cause);
    vfs.openErrors["bad.bin"] = cause;
    EXPECT_EQ(Read("bad.bin", &data), number);
  }
}

// The old file stays whole and nothing is left beside it, whatever stops the save.
TEST_F(FileFailuresTest, SaveFailuresKeepTheOldFileAndLeaveNothingBehind) {
  // The number follows the kind of failure, not the step: a full disk or a failed sync gives 101,
  // while a refusal gives 5 even when it comes as late as the rename.
  const struct Case {
    const char* what;
    void (*set)(VirtualFileSystem&);
    int number;
    std::string line;
  } cases[] = {
      {"full disk", [](VirtualFileSystem& v) { v.spaceLeft = 3; }, 101,
       "vemko: error 101: cannot write 'out.bin': No space left on device"},
      {"read-only file system", [](VirtualFileSystem& v) { v.readOnly = true; }, 5,
       "vemko: error 5: cannot create 'out.bin': Read-only file system"},
      {"sync fails", [](VirtualFileSystem& v) { v.fsyncError = EIO; }, 101,
       "vemko: error 101: cannot write 'out.bin': Input/output error"},
      {"rename refused", [](VirtualFileSystem& v) { v.renameError = EACCES; }, 5,
       "vemko: error 5: cannot write 'out.bin': Permission denied"},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed temporary" : ", named temporary"));
      VirtualFileSystem fresh;
      // Wipes the failure set by the case before. It has to come first, as it would also wipe the
      // old file, the kind of temporary and the failure of this case.
      vfs = fresh;
      vfs.unnamedFiles = unnamed;
      vfs.AddFile("out.bin", "precious", 0640);
      c.set(vfs);
      Error err = Save("out.bin", "12345678");
      EXPECT_EQ(err.number, c.number);
      EXPECT_EQ(err.line, c.line);
      EXPECT_EQ(vfs.Contents("out.bin"), "precious");
      EXPECT_EQ(vfs.Names("."), std::vector<std::string>{"out.bin"});
      EXPECT_EQ(vfs.OpenCount(), 0u);
    }
  }
}

// A replacement is on the disk only with its directory: every rename is followed by a sync of the
// directory it was made in. A file system that cannot sync a directory says so with EINVAL,
// ENOTSUP or EROFS, which is no failure; EIO is, and is said, the new file in place.
TEST_F(FileFailuresTest, EveryReplacementSyncsItsDirectoryAfterTheRename) {
  vfs.AddDir("shared");
  EXPECT_EQ(Save("out.bin", "1").line, "");
  EXPECT_EQ(Save("shared/out.bin", "2").line, "");
  Error err;
  EXPECT_TRUE(WriteWholeFile("shared/chip.sim", "3", &err)) << err.line;
  EXPECT_EQ(vfs.syncedDirs, (std::vector<std::string>{".", "shared", "shared"}));
  for (int e : {EINVAL, ENOTSUP, EROFS}) {
    vfs.dirFsyncError = e;
    EXPECT_EQ(Save("out.bin", "4").line, "") << e;
  }
  vfs.dirFsyncError = EIO;
  err = Save("shared/out.bin", "5");
  EXPECT_EQ(err.number, 101);
  EXPECT_EQ(err.line,
            "vemko: error 101: cannot write 'shared/out.bin': Input/output error (syncing its "
            "directory 'shared')");
  EXPECT_EQ(vfs.Contents("shared/out.bin"), "5");
  EXPECT_EQ(vfs.Names("shared"), (std::vector<std::string>{"chip.sim", "out.bin"}));
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

TEST_F(FileFailuresTest, InterruptedWritesAreMadeAgain) {
  vfs.AddFile("out.bin", "old");
  File f;
  Error err;
  ASSERT_TRUE(OpenForWrite("out.bin", 4, &f, &err)) << err.line;
  // Set after the open, so that the interruptions meet the writing and not the opening.
  vfs.interruptions = 2;
  EXPECT_TRUE(WriteRecords(f, "abcdefgh", 2, &err)) << err.line;
  EXPECT_TRUE(CloseFile(f, &err)) << err.line;
  EXPECT_EQ(vfs.Contents("out.bin"), "abcdefgh");
}

// With O_TMPFILE the new contents have no name until just before the rename, so a kill -9
// meanwhile leaves nothing behind; without it, a short name of its own.
TEST_F(FileFailuresTest, TheTemporaryFileIsUnnamedOrShortNamedUntilTheRename) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    vfs.unnamedFiles = unnamed;
    vfs.AddFile("out.bin", "old", 0640);
    File f;
    Error err;
    ASSERT_TRUE(OpenForWrite("out.bin", 3, &f, &err)) << err.line;
    ASSERT_TRUE(WriteRecords(f, "new", 1, &err));
    // Listed between the write and the close, the only time a named temporary can be seen.
    std::vector<std::string> during = vfs.Names(".");
    if (unnamed) {
      EXPECT_EQ(during, std::vector<std::string>{"out.bin"});
    } else {
      ASSERT_EQ(during.size(), 2u);
      EXPECT_EQ(during[0].rfind(".vemko-", 0), 0u) << during[0];
      // The prefix ".vemko-" is 7 characters, which leaves 6 to tell one temporary from another.
      // The length does not depend on the target's name.
      EXPECT_EQ(during[0].size(), 13u);
    }
    ASSERT_TRUE(CloseFile(f, &err)) << err.line;
    EXPECT_EQ(vfs.Contents("out.bin"), "new");
    EXPECT_EQ(vfs.Names("."), std::vector<std::string>{"out.bin"});
    struct stat st;
    ASSERT_EQ(vfs.Stat("out.bin", &st), 0);
    // The new file takes the place of the old one by rename, so the old permissions must have been
    // carried over to it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

// Any name the system allows can be saved and locked: the temporary and lock files add nothing
// to it.
TEST_F(FileFailuresTest, NamesUpToTheSystemsLimitSaveAndLock) {
  for (bool unnamed : {true, false}) {
    // 255 bytes is the longest name allowed. Adding ".lock" to 246 gives 251, which fits, but 251
    // would become 256, so longer names need another lock name.
    for (size_t length : {246, 251, 255}) {
      SCOPED_TRACE(std::to_string(length) + (unnamed ? " unnamed" : " named"));
      vfs.unnamedFiles = unnamed;
      vfs.AddDir("d");
      const std::string name = "d/" + std::string(length, 'n');
      Error err = Save(name, "data");
      EXPECT_EQ(err.number, 0) << err.line;
      EXPECT_EQ(vfs.Contents(name), "data");
      std::unique_ptr<FileLock> lock;
      bool busy = false;
      EXPECT_TRUE(LockBeside(name, &lock, &busy, &err)) << err.line;
    }
  }
  Error err = Save("d/" + std::string(256, 'n'), "data");
  EXPECT_EQ(err.number, 3) << "a name too long for the system stays one";
}

TEST_F(FileFailuresTest, UnwritableDirectoryWritesAWritableFileInPlace) {
  // Without write permission on the directory, neither a temporary file nor a rename is possible;
  // the file's own mode 0666 still lets it be written.
  vfs.AddDir("shared", 0555);
  vfs.AddFile("shared/a.bin", "a much longer old text", 0666);
  vfs.AddFile("shared/ro.bin", "old", 0444);
  File f;
  Error err;
  ASSERT_TRUE(OpenForWrite("shared/a.bin", 5, &f, &err)) << err.line;
  sigset_t now;
  // With a null set the call changes nothing and only reads the current mask. The signals wait
  // because writing in place has no untouched old copy to fall back on if the process is killed
  // halfway.
  sigprocmask(SIG_BLOCK, nullptr, &now);
  EXPECT_TRUE(sigismember(&now, SIGTERM)) << "the terminating signals wait meanwhile";
  ASSERT_TRUE(WriteRecords(f, "short", 1, &err));
  ASSERT_TRUE(CloseFile(f, &err)) << err.line;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  EXPECT_FALSE(sigismember(&now, SIGTERM));
  // Five bytes over a text of 22: the rest of the old text must be cut off.
  EXPECT_EQ(vfs.Contents("shared/a.bin"), "short");

  err = Save("shared/new.bin", "x");
  EXPECT_EQ(err.line,
            "vemko: error 5: cannot create 'shared/new.bin': Permission denied (no file can be "
            "made in 'shared')");
  // This file exists and its own mode 0444 refuses the write, so the message does not blame the
  // directory as it does for a new file.
  err = Save("shared/ro.bin", "x");
  EXPECT_EQ(err.line, "vemko: error 5: cannot create 'shared/ro.bin': Permission denied");

  vfs.spaceLeft = 2;
  err = Save("shared/a.bin", "12345678");
  EXPECT_EQ(err.number, 101);
  EXPECT_EQ(err.line,
            "vemko: error 101: cannot write in place 'shared/a.bin': No space left on device");
  sigprocmask(SIG_BLOCK, nullptr, &now);
  // Save stops at the failed write and never calls CloseFile, so the failing write has to unblock
  // the signals itself.
  EXPECT_FALSE(sigismember(&now, SIGTERM)) << "let go however the write ends";
  EXPECT_EQ(vfs.Names("shared"), (std::vector<std::string>{"a.bin", "ro.bin"}));
}

// Where no lock file can be made beside it, the file itself is locked, and a second holder is
// still refused.
TEST_F(FileFailuresTest, TheLockFallsBackToTheFileInAnUnwritableDirectory) {
  vfs.AddDir("ro", 0555);
  vfs.AddFile("ro/chip.sim", "x", 0666);
  std::unique_ptr<FileLock> first, second;
  bool busy = false;
  Error err;
  ASSERT_TRUE(LockBeside("ro/chip.sim", &first, &busy, &err)) << err.line;
  EXPECT_EQ(vfs.Names("ro"), std::vector<std::string>{"chip.sim"});
  EXPECT_FALSE(LockBeside("ro/chip.sim", &second, &busy, &err));
  EXPECT_TRUE(busy);

  EXPECT_FALSE(LockBeside("ro/none.sim", &second, &busy, &err));
  EXPECT_FALSE(busy);
  // The file is yet to be made there, which cannot be either: the lock file's cause is the one.
  EXPECT_EQ(err.line, "vemko: cannot lock 'ro/none.sim': Permission denied");
}

// The lock belongs to the file, not to the name it was reached by.
TEST_F(FileFailuresTest, EveryNameOfTheFileFindsTheSameLock) {
  vfs.AddDir("real");
  vfs.AddFile("real/chip.sim", "x");
  vfs.AddLink("alias.sim", "real/chip.sim");
  std::unique_ptr<FileLock> held, other;
  bool busy = false;
  Error err;
  ASSERT_TRUE(LockBeside("real/chip.sim", &held, &busy, &err)) << err.line;
  // A link, a leading "./" and a doubled slash: the path has to be resolved before the lock's name
  // is formed, or each spelling would get a lock of its own.
  for (const char* name : {"alias.sim", "./real/chip.sim", "real//chip.sim"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(LockBeside(name, &other, &busy, &err));
    EXPECT_TRUE(busy);
  }
  EXPECT_EQ(LockFileName("real/chip.sim"), "real/chip.sim.lock");
  const std::string longName(251, 'n');
  EXPECT_LE(BaseName(LockFileName(longName)).size(), 255u);
  // The two names differ only in their last character, so cutting a long name to fit is not
  // enough: both files would then share one lock.
  EXPECT_NE(LockFileName(longName), LockFileName(std::string(250, 'n') + "m"));
}

TEST_F(FileFailuresTest, DirectoriesThatCannotBeMadeSayWhich) {
  const struct {
    void (*set)(VirtualFileSystem&);
    int number;
    std::string line;
  } cases[] = {
      {[](VirtualFileSystem& v) { v.readOnly = true; }, 5,
       "vemko: error 5: cannot create directory 'a': Read-only file system"},
      {[](VirtualFileSystem& v) { v.AddFile("a", "not a directory"); }, 3,
       "vemko: error 3: cannot create directory 'a/b': Not a directory"},
      {[](VirtualFileSystem& v) { v.SetMode(".", 0555); }, 5,
       "vemko: error 5: cannot create directory 'a': Permission denied"},
  };
  // The message names the first directory that fails. With a plain file at "a" the trouble shows
  // only one level down, so 'a/b' is named there and 'a' in the other cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    VirtualFileSystem fresh;
    vfs = fresh;
    c.set(vfs);
    Error err;
    EXPECT_FALSE(CreateDirectories("a/b", &err));
    EXPECT_EQ(err.number, c.number);
    EXPECT_EQ(err.line, c.line);
  }
  Error err;
  VirtualFileSystem fresh;
  vfs = fresh;
  // With no failure set, the missing parent is made as well.
  EXPECT_TRUE(CreateDirectories("a/b", &err)) << err.line;
  EXPECT_EQ(vfs.Names("a"), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace vemko::test
