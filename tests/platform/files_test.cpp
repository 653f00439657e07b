/*
 * Checks record-based file reading and writing, file search and lock files against DOS-style error
 * numbers and exact messages. Small helpers reduce a call to one integer, its error number or -1
 * for success, so a test can compare it directly. The tests work on files in the fixture's
 * directory, and some install a filter on writes through SetFileSystem, to fake a full disk or
 * look at the process during a write. The tests for an unwritable directory become nobody just
 * around the call under test, so that preparation and checks still run as root.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fixture.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

using FilesTest = VemkoTest;

// The error number of a failed call, -1 when it did not fail; its line in *msg.
int NumberOf(bool ok, const Error& err, std::string* msg = nullptr) {
  if (ok) return -1;
  if (msg) *msg = err.line;
  return err.number;
}

int Records(File& f, void* dest, int count) {
  // Starts at -1 so that a call that leaves the count untouched cannot pass for a read of zero
  // records.
  int got = -1;
  Error err;
  EXPECT_TRUE(ReadRecords(f, dest, count, &got, &err)) << err.line;
  return got;
}

int OpenToRead(const std::string& name, std::string* msg = nullptr) {
  File f;
  Error err;
  // NumberOf takes err by reference, so it sees what the open stored there whichever argument is
  // evaluated first.
  return NumberOf(OpenReadOnly(name, 1, &f, &err), err, msg);
}

int OpenToWrite(const std::string& name, std::string* msg = nullptr) {
  File f;
  Error err;
  return NumberOf(OpenForWrite(name, 1, &f, &err), err, msg);
}

TEST_F(FilesTest, ReadsRecordsAndPartialLastRecord) {
  WriteFile("a.bin", "abcdefg");
  File f;
  Error err;
  // With records of 3 bytes the 7 bytes make two whole records and one byte over, hence a length
  // of 2.
  ASSERT_TRUE(OpenReadOnly("a.bin", 3, &f, &err)) << err.line;
  uint64_t length = 0;
  EXPECT_TRUE(FileLength(f, &length, &err));
  EXPECT_EQ(length, 2u);
  char buf[4] = {};
  EXPECT_EQ(Records(f, buf, 1), 1);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(Records(f, buf, 1), 1);
  char last[3] = {0, 0, 0};
  EXPECT_EQ(Records(f, last, 1), 0);  // "g" arrives but is no whole record
  EXPECT_EQ(last[0], 'g');
  EXPECT_EQ(Records(f, last, 1), 0);
  EXPECT_TRUE(CloseFile(f, &err));
}

TEST_F(FilesTest, OpenFailuresCarryDosErrorNumbers) {
  std::string msg;
  EXPECT_EQ(OpenToRead("missing.bin", &msg), 2);
  EXPECT_EQ(msg, "vemko: error 2: cannot open 'missing.bin': No such file or directory");
  // A missing file in an existing directory gives 2, a missing directory on the way gives 3, and a
  // directory opened as a file gives 5.
  EXPECT_EQ(OpenToRead("nodir/x.bin"), 3);
  mkdir(Path("sub").c_str(), 0755);
  EXPECT_EQ(OpenToRead("sub"), 5);
  EXPECT_EQ(OpenToWrite("nodir/x.bin"), 3);
}

TEST_F(FilesTest, ReadOnlyFileIsReadButNotReplaced) {
  WriteFile("ro.bin", "old");
  chmod(Path("ro.bin").c_str(), 0444);
  File f;
  Error err;
  ASSERT_TRUE(OpenReadOnly("ro.bin", 1, &f, &err)) << err.line;
  char buf[4] = {};
  EXPECT_EQ(Records(f, buf, 4), 3);
  EXPECT_TRUE(CloseFile(f, &err));
  // Renaming a new file over this one would need leave only from the directory, so the target's
  // own mode has to be what causes the refusal.
  EXPECT_EQ(OpenToWrite("ro.bin"), 5);
  EXPECT_EQ(ReadFile("ro.bin"), "old");
}

TEST_F(FilesTest, WriteReplacesAtomicallyKeepingPermissions) {
  WriteFile("out.bin", "old contents");
  chmod(Path("out.bin").c_str(), 0640);
  File f;
  Error err;
  ASSERT_TRUE(OpenForWrite("out.bin", 4, &f, &err)) << err.line;
  EXPECT_TRUE(WriteRecords(f, "abcdefgh", 2, &err));
  EXPECT_EQ(ReadFile("out.bin"), "old contents");  // not yet replaced
  EXPECT_TRUE(CloseFile(f, &err)) << err.line;
  EXPECT_EQ(ReadFile("out.bin"), "abcdefgh");
  struct stat st;
  stat(Path("out.bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Takes at most 2 bytes of a request and none once 2 or fewer are asked for, without touching the
// descriptor. A caller that retries 8 bytes with the remainder asks for 8, 6, 4 and 2 and gets 2,
// 2, 2 and 0.
ssize_t FullDisk(int, const void*, size_t count) {
  return count > 2 ? 2 : 0;
}

// Saves bytes as one record, as the program saves an image: the error number, -1 when saved.
int Save(const char* name, const std::string& bytes, std::string* msg = nullptr) {
  File f;
  Error err;
  // The chain stops at the first failure, so after a failed write f goes out of scope without
  // CloseFile; the full-disk test relies on this path to show that no temporary file stays.
  return NumberOf(OpenForWrite(name, static_cast<int>(bytes.size()), &f, &err) &&
                      WriteRecords(f, bytes.data(), 1, &err) && CloseFile(f, &err),
                  err, msg);
}

TEST_F(FilesTest, FullDiskIsError101AndOldFileSurvives) {
  WriteFile("out.bin", "precious");
  FilteredWrites fullDisk(FullDisk);
  SetFileSystem(&fullDisk);
  std::string msg;
  int code = Save("out.bin", "12345678", &msg);
  EXPECT_EQ(code, 101);
  EXPECT_NE(msg.find("error 101"), std::string::npos);
  EXPECT_EQ(ReadFile("out.bin"), "precious");
  SearchRec rec;
  EXPECT_EQ(FindFirst("*", 0x02, rec), 0);  // no temporary file left behind
  EXPECT_EQ(rec.FullName, "out.bin");
  EXPECT_NE(FindNext(rec), 0);
}

// On the system's own file system: any name it allows saves and locks, and while the new
// contents are written no file but a short-named one (none where the file system has unnamed
// files) stands beside the target.
TEST_F(FilesTest, NamesUpToTheSystemsLimitSaveAndLockOnADisk) {
  // 255 bytes is the longest name common Linux file systems allow, so a temporary or lock name
  // cannot be made by appending to it.
  for (size_t length : {246, 251, 255}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    File f;
    Error err;
    ASSERT_TRUE(OpenForWrite(name, 4, &f, &err)) << err.line;
    ASSERT_TRUE(WriteRecords(f, "data", 1, &err));
    // Searched between the write and the close, while the new contents are not yet under the
    // target's name.
    SearchRec rec;
    std::vector<std::string> during;
    for (int s = FindFirst("*", 0x02, rec); s == 0; s = FindNext(rec))
      during.push_back(rec.FullName);
    EXPECT_LE(during.size(), 2u);
    for (const std::string& entry : during) {
      if (entry != name) {
        EXPECT_EQ(entry.size(), 13u) << entry;
      }
    }
    ASSERT_TRUE(CloseFile(f, &err)) << err.line;
    EXPECT_EQ(ReadFile(name), "data");

    std::unique_ptr<FileLock> lock, second;
    bool busy = false;
    ASSERT_TRUE(LockBeside(name, &lock, &busy, &err)) << err.line;
    // A second lock is refused even within the same process, and busy tells a lock already held
    // from other failures.
    EXPECT_FALSE(LockBeside(name, &second, &busy, &err));
    EXPECT_TRUE(busy);
    lock.reset();
    // Both files go, so that the next length starts in an empty directory and its count of entries
    // holds.
    std::filesystem::remove(Path(name));
    std::filesystem::remove(Path(LockFileName(name)));
  }
}

TEST_F(FilesTest, WriteThroughALinkReplacesTheFileItNames) {
  mkdir(Path("real").c_str(), 0755);
  WriteFile("real/out.bin", "old");
  chmod(Path("real/out.bin").c_str(), 0640);
  ASSERT_EQ(symlink("real/out.bin", Path("link.bin").c_str()), 0);
  ASSERT_EQ(symlink("link.bin", Path("chain.bin").c_str()), 0);
  // The link targets are relative to the links' own directory; chain.bin reaches out.bin through
  // two links, and dangling.bin names a file that does not exist yet.
  ASSERT_EQ(symlink("real/new.bin", Path("dangling.bin").c_str()), 0);
  for (const char* name : {"link.bin", "chain.bin", "dangling.bin"}) {
    SCOPED_TRACE(name);
    File f;
    Error err;
    // The record is the first 3 bytes of the link's own name. out.bin therefore gets "lin" through
    // link.bin and then "cha" through chain.bin, while new.bin gets "dan".
    ASSERT_TRUE(OpenForWrite(name, 3, &f, &err) && WriteRecords(f, name, 1, &err) &&
                CloseFile(f, &err))
        << err.line;
    struct stat st;
    ASSERT_EQ(lstat(Path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(ReadFile("real/out.bin"), "cha");
  EXPECT_EQ(ReadFile("real/new.bin"), "dan");
  struct stat st;
  stat(Path("real/out.bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, DeviceOrPipeIsRefusedNotReplaced) {
  // The pipe has no reader, so a plain blocking open for writing would hang here instead of
  // failing.
  ASSERT_EQ(mkfifo(Path("pipe.bin").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", Path("null.bin").c_str()), 0);
  for (const char* name : {"pipe.bin", "null.bin"}) {
    SCOPED_TRACE(name);
    std::string msg;
    EXPECT_EQ(OpenToWrite(name, &msg), 5);
    EXPECT_EQ(msg, std::string("vemko: error 5: cannot create '") + name + "': not a regular file");
  }
  struct stat st;
  ASSERT_EQ(lstat(Path("pipe.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A directory the user may not write (root-owned, as a shared folder is to its users); the test
// body runs as nobody, since root writes anywhere.
class UnwritableDirTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // Others may enter and list the directory but not create, rename or remove entries in it.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  }
  // Runs fn as nobody; what it returned (an error number, or -1).
  int AsNobody(const std::function<int()>& fn) {
    // Only the effective user changes; the real one stays root, which is what allows the switch
    // back below. fn has to return normally, since nothing restores root if it throws.
    if (seteuid(65534) != 0) {
      ADD_FAILURE() << "cannot become nobody";
      // Neither an error number the tests expect nor the -1 of success, so the caller's comparison
      // fails too.
      return -2;
    }
    int code = fn();
    EXPECT_EQ(seteuid(0), 0);
    return code;
  }
};

bool TerminatingSignalsHeld() {
  sigset_t now;
  // With a null set the call changes nothing and just reports the current mask.
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGINT) && sigismember(&now, SIGTERM) && sigismember(&now, SIGHUP);
}

// Global because NoteSignalsHeld has write's plain signature and no other way to report; it holds
// the answer of the latest write.
bool heldDuringWrite = false;
ssize_t NoteSignalsHeld(int fd, const void* buf, size_t count) {
  heldDuringWrite = TerminatingSignalsHeld();
  return write(fd, buf, count);
}

TEST_F(UnwritableDirTest, WritableFileIsWrittenInPlaceWithSignalsHeld) {
  // The first case shrinks the file from 22 bytes to 5, so 17 old bytes would remain if it were
  // not cut; the second makes it grow.
  struct Case {
    std::string old, now;
  } cases[] = {{"a much longer old text", "short"}, {"ab", "grown longer"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    WriteFile("shared.bin", c.old);
    ASSERT_EQ(chmod(Path("shared.bin").c_str(), 0666), 0);
    struct stat before;
    ASSERT_EQ(stat(Path("shared.bin").c_str(), &before), 0);
    // Cleared on each pass, or the first pass's true would hide a second one in which the filter
    // never ran.
    heldDuringWrite = false;
    FilteredWrites noting(NoteSignalsHeld);
    SetFileSystem(&noting);
    std::string msg;
    int code = AsNobody([&] { return Save("shared.bin", c.now, &msg); });
    SetFileSystem(nullptr);
    EXPECT_EQ(code, -1) << msg;
    EXPECT_EQ(ReadFile("shared.bin"), c.now);
    EXPECT_TRUE(heldDuringWrite);
    EXPECT_FALSE(TerminatingSignalsHeld());
    struct stat after;
    ASSERT_EQ(stat(Path("shared.bin").c_str(), &after), 0);
    // The same inode proves the file was written in place, since a replacement by rename would
    // bring a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0666u);
  }
}

TEST_F(UnwritableDirTest, FailuresNameTheFileAndWhatWasTried) {
  WriteFile("ro.bin", "old");
  std::string msg;
  // new.bin does not exist, so the message blames the directory; ro.bin below exists and is itself
  // refused, so its message ends with the system's reason.
  EXPECT_EQ(AsNobody([&] { return OpenToWrite("new.bin", &msg); }), 5);
  EXPECT_EQ(msg,
            "vemko: error 5: cannot create 'new.bin': Permission denied (no file can be made "
            "in '.')");
  EXPECT_EQ(AsNobody([&] { return OpenToWrite("ro.bin", &msg); }), 5);
  EXPECT_EQ(msg, "vemko: error 5: cannot create 'ro.bin': Permission denied");

  // A full disk halfway through: the message says it was written in place, and the signals are
  // let go however the write ends.
  WriteFile("shared.bin", "precious");
  ASSERT_EQ(chmod(Path("shared.bin").c_str(), 0666), 0);
  FilteredWrites fullDisk(FullDisk);
  SetFileSystem(&fullDisk);
  int code = AsNobody([&] { return Save("shared.bin", "12345678", &msg); });
  SetFileSystem(nullptr);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(msg, "vemko: error 101: cannot write in place 'shared.bin': No space left on device");
  EXPECT_FALSE(TerminatingSignalsHeld());
  EXPECT_FALSE(FileExists("new.bin"));
}

TEST_F(FilesTest, ClosedFileIsError103) {
  // Never opened, which counts as closed.
  File f;
  uint64_t length = 0;
  Error err;
  EXPECT_EQ(NumberOf(FileLength(f, &length, &err), err), 103);
}

TEST_F(FilesTest, FindMatchesCaseInsensitivelySortedWithAttributes) {
  WriteFile("B.BIN", "x");
  WriteFile("a.bin", "x");
  WriteFile("c.txt", "x");
  WriteFile(".hidden.bin", "x");
  WriteFile("averyverylongname.bin", "x");
  mkdir(Path("dir").c_str(), 0755);
  SearchRec rec;
  std::vector<std::pair<std::string, int>> got;
  // Matching ignores case but sorting does not: 'B' (0x42) comes before 'a' (0x61). The dot file
  // is not listed with these attributes, and the long name is cut to its first eight characters
  // plus the extension.
  for (int s = FindFirst("*.bin", 0x20, rec); s == 0; s = FindNext(rec))
    got.emplace_back(rec.Name, rec.Attr);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, "B.BIN");
  EXPECT_EQ(got[1].first, "a.bin");
  EXPECT_EQ(got[2].first, "averyver.bin");
  EXPECT_EQ(got[0].second, 0x20);
  got.clear();
  // As in DOS, "*.*" also matches a name without a dot, such as "dir". Ordinary files are found
  // too, so the loop keeps only entries with the directory bit.
  for (int s = FindFirst("*.*", 0x10, rec); s == 0; s = FindNext(rec))
    if (rec.Attr & 0x10) got.emplace_back(rec.Name, rec.Attr);
  ASSERT_EQ(got.size(), 3u);  // ".", "..", "dir"
  EXPECT_EQ(got[1].first, "..");
  EXPECT_EQ(got[1].second, 0x10);
  EXPECT_EQ(got[2].first, "dir");
}

}  // namespace
}  // namespace vemko::test
