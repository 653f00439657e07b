/*
 * Drives SaveImage through its full-screen prompt, with scripted keys, and through the batch path,
 * where State.WriteFileName gives the name, then checks the file bytes, console text, screen cells
 * or exit code. The fixture fills State.Image with a known pattern and sets the chip size, and a
 * test changes State before the call. Files lists the whole directory, so a leftover temporary
 * file fails a test just as a wrong name does. Saves expected to fail end the program, so they run
 * inside ExitCodeOf.
 */
#include "image/save_image.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "../ui/dialog_fixture.h"
#include "../ui/help_files.h"
#include "fixture.h"
#include "image/intel_hex.h"
#include "platform/files.h"
#include "state/state.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

class SaveImageTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    State.McuSize = 2048;
    State.ColorDisplay = 1;
    // The factor 13 is odd, so 256 neighbouring bytes all differ and a shifted save shows; byte 20
    // is 265, kept as 9. The pattern repeats after 256 bytes.
    for (int i = 0; i < kImageSize; ++i) State.Image[i] = static_cast<uint8_t>(i * 13 + 5);
  }
  std::string ImagePrefix(size_t n) const {
    return std::string(reinterpret_cast<const char*>(State.Image.data()), n);
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) names.insert(e->d_name);  // temporary files too
    closedir(d);
    names.erase(".");
    names.erase("..");
    return names;
  }
};

TEST_F(SaveImageTest, TypedNamesGetTheDefaultExtensionOnlyWithoutADot) {
  const std::pair<const char*, const char*> cases[] = {
      {"TEST", "TEST.BIN"}, {"TEST.HEX", "TEST.HEX"}, {"A.B", "A.B"}, {"x.", "x."}};
  for (const auto& [typed, saved] : cases) {
    SCOPED_TRACE(typed);
    UseFullScreenFace();
    keys.Text(typed).Char(13);
    // TEST.HEX needs one more Enter than the others. A missing key would leave the box waiting,
    // and a spare one would fail the Empty check below.
    if (HasIntelHexName(saved)) keys.Char(13);  // the box that says these are raw bytes
    SaveImage();
    EXPECT_TRUE(keys.Empty());
    EXPECT_EQ(Files(), std::set<std::string>{saved});
    EXPECT_EQ(ReadFile(saved), ImagePrefix(2048));
    std::remove(Path(saved).c_str());
  }
}

// With --save-format=ihex the image is written as Intel HEX text that loads back as it was.
TEST_F(SaveImageTest, IntelHexCoversTheChipAndLoadsBack) {
  for (uint16_t size : {1024, 2048, 4096}) {
    SCOPED_TRACE(size);
    State.McuSize = size;
    State.SaveIntelHex = 1;
    State.Interactive = 0;
    State.WriteFileName = "chip";
    testing::internal::CaptureStderr();
    SaveImage();
    EXPECT_EQ(CapturedStderr(), "");
    const std::string text = ReadFile("chip.HEX");
    // Sixteen bytes to a record plus the end record: 2048 / 16 + 1 = 129 lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), size / 16 + 1);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    IntelHexImage back = ParseIntelHex(text);
    ASSERT_EQ(back.status, IntelHexImage::kOk) << back.message;
    EXPECT_EQ(back.length, size);
    EXPECT_TRUE(std::equal(back.bytes.begin(), back.bytes.begin() + size, State.Image.begin()));
    std::remove(Path("chip.HEX").c_str());
  }
}

// Raw bytes under a name that says Intel HEX are saved as asked, and the likely mistake said.
TEST_F(SaveImageTest, RawBytesUnderAHexNameWarn) {
  State.Interactive = 0;
  for (const char* name : {"copy.hex", "COPY.IHX", "copy.bin"}) {
    SCOPED_TRACE(name);
    State.WriteFileName = name;
    testing::internal::CaptureStderr();
    SaveImage();
    const bool hexName = std::string(name) != "copy.bin";
    EXPECT_EQ(CapturedStderr(),
              hexName ? std::string("vemko: warning: ") + name +
                            " is written as raw bytes; --save-format=ihex writes Intel HEX\n"
                      : "");
    EXPECT_EQ(ReadFile(name), ImagePrefix(2048));
  }
}

// The first records, their checksums worked out by hand: 10 + 00 + 00 + 00 + the bytes 00..0F
// (120) is 0x88, whose two's complement is 0x78; 04 + 10 + 10 + 11 + 12 + 13 is 0x5A, so A6.
TEST(IntelHexText, RecordsOfSixteenBytesThenTheEnd) {
  uint8_t bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(IntelHexText(bytes, 20),
            ":10000000000102030405060708090A0B0C0D0E0F78\n"
            ":0400100010111213A6\n"
            ":00000001FF\n");
  EXPECT_EQ(IntelHexText(bytes, 0), ":00000001FF\n");
}

TEST_F(SaveImageTest, PromptOnTheStatusLine) {
  UseFullScreenFace();
  State.HelpTopic = 7;
  // Marks the whole row so that cells the prompt leaves alone still read '#'. Screen().At counts
  // from 0 while Row and At count from 1, so row 24 here is Row(25).
  for (int c = 1; c <= 80; ++c) Screen().At(c - 1, 24) = Cell{'#', 0x1E};
  keys.Text("AB").Char(27);
  SaveImage();
  EXPECT_EQ(State.HelpTopic, 1);
  // 12 kept cells, 11 of label, 8 blanks, 2 typed and 47 blanks make the 80 columns; the typed
  // text starts at column 32.
  EXPECT_EQ(Row(25), std::string(12, '#') + "File name :" + std::string(8, ' ') + "AB" +
                         std::string(47, ' '));
  EXPECT_EQ(At(13, 25).attr, 0xF0);
  EXPECT_EQ(At(31, 25).attr, 0xF0);
  EXPECT_EQ(At(32, 25).attr, 0x07);  // the field after editing
  EXPECT_EQ(At(43, 25).attr, 0x07);
  EXPECT_EQ(At(44, 25).attr, 0xF0);
  EXPECT_EQ(At(80, 25).attr, 0xF0);
  State.ColorDisplay = 0;
  keys.Char(27);
  SaveImage();
  EXPECT_EQ(At(13, 25).attr, 0x70);
}

TEST_F(SaveImageTest, EscOrAnEmptyNameWritesNothing) {
  UseFullScreenFace();
  keys.Text("TEST").Char(27);
  SaveImage();
  keys.Char(13);
  SaveImage();
  // Two backspaces empty the field before the key with scan code 80 ends it, so a name typed and
  // deleted counts as no name.
  keys.Text("AB").Char(8).Char(8).Scan(80);
  SaveImage();
  EXPECT_TRUE(keys.Empty());
  EXPECT_TRUE(Files().empty());
}

TEST_F(SaveImageTest, WritesExactlyMcuSizeBytes) {
  for (uint16_t size : {1024, 2048, 4096}) {
    SCOPED_TRACE(size);
    State.McuSize = size;
    // ImageLength stays at 4096 while McuSize changes, so a save that went by ImageLength would
    // write too much in the first two rounds.
    State.ImageLength = 4096;
    State.WriteFileName = "out";
    SaveImage();
    EXPECT_EQ(ReadFile("out.BIN"), ImagePrefix(size));
  }
}

TEST_F(SaveImageTest, BatchFaceUsesWriteFileNameWithoutWaiting) {
  State.WriteFileName = "b";
  SaveImage();
  FlushStreamConsole();
  EXPECT_EQ(out.text, "\nSave memory data to a disk file b");
  EXPECT_EQ(State.HelpTopic, 1);
  EXPECT_EQ(State.WriteFileName, "b");
  EXPECT_EQ(ReadFile("b.BIN"), ImagePrefix(2048));
}

// Takes 100 bytes of a larger write and nothing of one of 100 or fewer. Handed the rest of 2048
// bytes each time, it accepts 20 writes of 100 and then returns 0 for the last 48, so a writer has
// to treat 0 as a failure and not try again forever.
ssize_t FullDisk(int, const void*, size_t count) {
  return count > 100 ? 100 : 0;
}

TEST_F(SaveImageTest, FullDiskIsError101AndTheOldFileStays) {
  WriteFile("keep.bin", "old contents");
  State.WriteFileName = "keep.bin";
  FilteredWrites fullDisk(FullDisk);
  SetFileSystem(&fullDisk);
  std::string msg;
  int code = ExitCodeOf([] { SaveImage(); }, &msg);
  EXPECT_EQ(code, 101);
  EXPECT_NE(msg.find("keep.bin"), std::string::npos);
  EXPECT_EQ(ReadFile("keep.bin"), "old contents");
  EXPECT_EQ(Files(), std::set<std::string>{"keep.bin"});
}

}  // namespace
}  // namespace vemko::test

namespace vemko::test {
namespace {

// A save that cannot be made ends the program with its error and leaves every file as it was.
TEST_F(SaveImageTest, ReadOnlyTargetOrMissingDirectory) {
  WriteFile("ro.bin", "old contents");
  // The directory stays writable, and there a rename over the file would succeed, so the expected
  // refusal has to come from the permissions of the target itself.
  chmod(Path("ro.bin").c_str(), 0444);
  struct Case {
    std::string name;
    int code;
  } cases[] = {{"ro.bin", 5}, {"nodir/out.bin", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State.WriteFileName = c.name;
    std::string msg;
    EXPECT_EQ(ExitCodeOf([] { SaveImage(); }, &msg), c.code);
    EXPECT_NE(msg.find("'" + c.name + "'"), std::string::npos) << msg;
    EXPECT_EQ(ReadFile("ro.bin"), "old contents");
    EXPECT_EQ(Files(), std::set<std::string>{"ro.bin"});
  }
}

TEST_F(SaveImageTest, F1InTheNameFieldShowsThePageAboutSaving) {
  PlaceProgramHere();
  // SaveImage sets the help topic to 1, which picks the second of these two records.
  WriteFile("vemkoeng.hlp", HelpFileBytes(HelpRecords({{"main keys"}, {"about saving"}})));
  UseFullScreenFace();
  State.HelpTopic = 0;
  // Each snapshot is the screen at the moment a key is asked for: index 2 is the help page that
  // Esc then closes, and index 3 is the field as 'B' is about to be read.
  KeySnapshots snaps(keys);
  snaps.Install();
  keys.Char('A').Scan(59).Char(27).Char('B').Char(13);
  SaveImage();
  SetKeySource(&keys);
  EXPECT_TRUE(keys.Empty());
  ASSERT_EQ(snaps.screens.size(), 5u);
  std::string viewer;
  for (int c = 10; c <= 22; ++c) viewer += static_cast<char>(snaps.At(2).At(c - 1, 5).ch);
  EXPECT_EQ(viewer, "about saving ");
  // Back in the field, the text typed before F1 is still there and editing goes on.
  EXPECT_EQ(snaps.At(3).At(31, 24).ch, 'A');
  EXPECT_EQ(ReadFile("AB.BIN"), ImagePrefix(2048));
}

}  // namespace
}  // namespace vemko::test
