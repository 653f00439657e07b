/*
 * Checks how the simulated chip's state is loaded and saved when the file system misbehaves. The
 * fixture installs a virtual file system before each test, which then plants a file, sets up one
 * kind of failure and compares the result and the exact message. Where a load is refused or a save
 * fails, the old contents must also survive.
 */
#include "board/sim_state.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fixture.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

class SimStateFilesTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    SetFileSystem(&vfs);
  }
  VirtualFileSystem vfs;
};

// Only a state file that is not there is a chip not kept yet; any other failure to open or read
// it is said, and the file is left as it is, so that a chip is never silently started blank.
TEST_F(SimStateFilesTest, OnlyAMissingFileIsAChipNotKeptYet) {
  SimChipState kept;
  kept.flash[7] = 0x42;
  const std::string text = FormatSimState(kept);
  const struct {
    int openError;
    bool loads;
    std::string line;
  } cases[] = {
      {ENOENT, true, ""},
      {EACCES, false, "vemko: cannot read the simulated chip 'chip.sim': Permission denied"},
      {EIO, false, "vemko: cannot read the simulated chip 'chip.sim': Input/output error"},
      {ELOOP, false,
       "vemko: cannot read the simulated chip 'chip.sim': Too many levels of symbolic links"},
      {EMFILE, false, "vemko: cannot read the simulated chip 'chip.sim': Too many open files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.openError);
    vfs.AddFile("chip.sim", text);
    // The file is present even in the ENOENT case, so the outcome rests on the open error alone.
    vfs.openErrors["chip.sim"] = c.openError;
    SimChipState got;
    // Starts true so that the check below proves the loader clears it, on failure too.
    bool found = true;
    Error err;
    EXPECT_EQ(LoadSimState("chip.sim", got, found, &err), c.loads);
    EXPECT_FALSE(found);
    EXPECT_EQ(err.line, c.line);
    EXPECT_EQ(vfs.Contents("chip.sim"), text);
  }
}

TEST_F(SimStateFilesTest, ReadsThatAreInterruptedOrShortStillLoadTheChip) {
  SimChipState kept;
  kept.flash[1000] = 0x5A;
  kept.lock1 = true;
  vfs.AddFile("chip.sim", FormatSimState(kept));
  // The 23-byte first line alone spans five such reads, so a short read must not pass for the end
  // of the file.
  vfs.readChunk = 5;
  vfs.interruptions = 3;
  SimChipState got;
  bool found = false;
  Error err;
  ASSERT_TRUE(LoadSimState("chip.sim", got, found, &err)) << err.line;
  EXPECT_TRUE(found);
  EXPECT_EQ(got.flash, kept.flash);
  EXPECT_TRUE(got.lock1);

  vfs.AddDir("dir.sim");
  EXPECT_FALSE(LoadSimState("dir.sim", got, found, &err));
  EXPECT_EQ(err.line, "vemko: cannot read the simulated chip 'dir.sim': Is a directory");
}

TEST_F(SimStateFilesTest, ASaveThatFailsSaysWhyAndKeepsTheOldChip) {
  vfs.AddFile("chip.sim", "old");
  // Less than the first line needs, so the save runs out of space with "old" still to be kept.
  vfs.spaceLeft = 10;
  Error err;
  EXPECT_FALSE(SaveSimState("chip.sim", SimChipState(), &err));
  EXPECT_EQ(err.number, 1);
  EXPECT_EQ(err.line,
            "vemko: cannot save the simulated chip: error 101: cannot write 'chip.sim': No space "
            "left on device");
  EXPECT_EQ(vfs.Contents("chip.sim"), "old");
}

}  // namespace
}  // namespace vemko::test
