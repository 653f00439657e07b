#include "ui/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixture.h"
#include "platform/process.h"
#include "screen_check.h"
#include "state/state.h"

namespace vemko::test {
namespace {

namespace fs = std::filesystem;

// The dialog at (16, 7): columns 16-35, title on row 7, list rows 8-17, row 18 blank.
class FileDialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PlaceProgramHere();
    WriteFile("vemkoeng.hlp", HelpFileBytes(11));
    // Something under the dialog, so that restoring it shows.
    FillScreen([](int c, int r) { return Cell{static_cast<uint8_t>('A' + (c + r) % 26), 0x1E}; });
    before = Screen();
    fs::create_directory(Path("list"));
    fs::current_path(Path("list"));
    SetKeySource(&observed);
  }
  void Files(const std::vector<std::string>& names) {
    for (const std::string& n : names) WriteFile("list/" + n, "x");
  }
  std::string Select(const std::string& mask = "*.bin") {
    try {
      return SelectFile(mask, 16, 7);
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the dialog still waits for a key";
      return "";
    }
  }
  const ScreenGrid& Shot(size_t i) const { return observed.shots.at(i); }
  std::string Row(size_t shot, int row) const { return CellText(Shot(shot), 16, row, 20); }

  ScreenGrid before;
  ObservedKeys observed{keys};
};

// The dialog as drawn with a list of row texts, highlight on list row sel, in colour.
ExpectedScreen Dialog(const ScreenGrid& under, const std::vector<std::string>& rows, int sel) {
  ExpectedScreen e;
  e.grid = under;
  e.Fill(16, 7, 35, 18, ' ', 0x71).Fill(16, 7, 35, 7, ' ', 0x3F);
  e.Text(16, 7, "Load file...", 0x3F);
  for (size_t i = 0; i < rows.size() && i < 10; ++i)
    e.Text(16, 8 + static_cast<int>(i), rows[i], 0x7F);
  // The highlighted row and the row left by the last highlight are cleared to the edge.
  int row = 7 + sel;
  e.Fill(16, row, 35, row, ' ', 0xF1).Text(16, row, rows[sel - 1], 0xF1);
  return e;
}

TEST_F(FileDialogTest, NineEntriesAllShownAndDownStopsAtTheLast) {
  Files({"a1.bin", "a2.bin", "a3.bin", "a4.bin", "a5.bin", "a6.bin", "a7.bin", "a8.bin"});
  Files({"notes.txt"});
  for (int i = 0; i < 9; ++i) keys.Scan(scan::Down);
  keys.Char(13);
  EXPECT_EQ(Select(), "a8.bin");
  EXPECT_EQ(State.HelpTopic, 2);
  std::vector<std::string> rows = {" ..          <D>"};
  for (int i = 1; i <= 8; ++i) rows.push_back(" a" + std::to_string(i) + "      .bin");
  EXPECT_EQ(ScreenDiff(Shot(0), Dialog(before, rows, 1).grid), "");
  // After a move the row left behind is cleared to the edge in the list attribute.
  ExpectedScreen last = Dialog(before, rows, 9);
  for (int r = 8; r < 16; ++r) last.Fill(16 + int(rows[r - 8].size()), r, 35, r, ' ', 0x7F);
  EXPECT_EQ(ScreenDiff(Shot(8), last.grid), "");
  EXPECT_EQ(ScreenDiff(Shot(9), Shot(8)), "");
  EXPECT_EQ(ScreenDiff(Screen(), before), "") << "the cells under the dialog come back";
  EXPECT_EQ(CurrentWindow().right, 79);
}

// F3's masks: Intel HEX names load too, so they are listed beside the raw images, in any case and
// in one name order.
TEST_F(FileDialogTest, SeveralMasksListedAsOne) {
  Files({"c.ihx", "a.HEX", "b.bin", "d.txt", "e.hex"});
  for (int i = 0; i < 4; ++i) keys.Scan(scan::Down);
  keys.Char(13);
  EXPECT_EQ(Select("*.bin;*.hex;*.ihx"), "e.hex");
  EXPECT_EQ(Row(0, 9), " a       .HEX       ");
  EXPECT_EQ(Row(0, 10), " b       .bin       ");
  EXPECT_EQ(Row(0, 11), " c       .ihx       ");
  EXPECT_EQ(Row(0, 12), " e       .hex       ");
  EXPECT_EQ(Row(0, 13), std::string(20, ' ')) << "no .txt";
}

TEST_F(FileDialogTest, TwentyFiveEntriesScrollToTopFifteen) {
  std::vector<std::string> names;
  for (int i = 1; i <= 24; ++i) names.push_back((i < 10 ? "b0" : "b") + std::to_string(i) + ".bin");
  Files(names);
  for (int i = 0; i < 26; ++i) keys.Scan(scan::Down);
  keys.Char(13);
  EXPECT_EQ(Select(), "b24.bin");
  // Shot k is taken after k presses: 9 reach list row 10, each further one scrolls by one.
  EXPECT_EQ(Row(9, 17), " b09     .bin       ");
  EXPECT_EQ(Shot(9).At(15, 16).attr, 0xF1);
  EXPECT_EQ(Row(10, 8), " b01     .bin       ");
  EXPECT_EQ(Row(10, 17), " b10     .bin       ");
  EXPECT_EQ(Row(24, 8), " b15     .bin       ");
  EXPECT_EQ(Row(24, 17), " b24     .bin       ");
  EXPECT_EQ(Shot(24).At(15, 16).attr, 0xF1);
  EXPECT_EQ(ScreenDiff(Shot(26), Shot(24)), "") << "no entry after the 25th";
}

TEST_F(FileDialogTest, UpOnTheFirstRowScrollsBackAndStopsAtTop) {
  std::vector<std::string> names;
  for (int i = 1; i <= 14; ++i) names.push_back((i < 10 ? "c0" : "c") + std::to_string(i) + ".bin");
  Files(names);
  for (int i = 0; i < 12; ++i) keys.Scan(scan::Down);  // top 3, sel 10
  for (int i = 0; i < 9; ++i) keys.Scan(scan::Up);     // sel 1
  keys.Scan(scan::Up).Scan(scan::Up).Scan(scan::Up).Scan(scan::Up).Char(27).Char(' ');
  EXPECT_EQ(Select(), kNoFile);
  EXPECT_EQ(Row(21, 8), " c03     .bin       ");  // top 3, highlight on list row 1
  EXPECT_EQ(Row(22, 8), " c02     .bin       ");  // one Up more: top 2
  EXPECT_EQ(Row(24, 8), " ..          <D>    ");
  EXPECT_EQ(Shot(24).At(15, 7).attr, 0xF1);
  EXPECT_EQ(ScreenDiff(Shot(25), Shot(24)), "") << "Up with top 0 changes nothing";
}

TEST_F(FileDialogTest, ParentAndSubdirectoriesAreEntered) {
  fs::create_directory(Path("list/sub"));
  fs::create_directory(Path("list/.hidden"));
  Files({"A.BIN", "sub/x.bin", ".dot.bin"});
  keys.Char(13);                   // ".." first: back to the test directory
  keys.Scan(scan::Down).Char(13);  // entries there: "..", "list"; into list
  keys.Scan(scan::Down).Char(13);  // "..", "sub", "A.BIN": into sub
  keys.Scan(scan::Down).Char(13);  // "..", "x.bin"
  EXPECT_EQ(Select(), "x.bin");
  EXPECT_EQ(Row(0, 8), " ..          <D>    ");
  EXPECT_EQ(Row(0, 9), " sub         <D>    ");
  EXPECT_EQ(Row(0, 10), " A       .BIN       ");
  EXPECT_EQ(Row(0, 11), "                    ");
  EXPECT_EQ(Row(1, 9).substr(0, 16), " list        <D>");
  EXPECT_EQ(Shot(1).At(15, 7).attr, 0xF1) << "a new scan starts at the first row";
  EXPECT_EQ(fs::current_path(), fs::path(Path("list/sub")));
}

TEST_F(FileDialogTest, EscSaysSoAndGivesTheNoFileMarker) {
  Files({"a.bin"});
  std::vector<uint16_t> topics;
  observed.onRead = [&] { topics.push_back(State.HelpTopic); };
  keys.Scan(scan::Down).Char(27).Scan(scan::F2).Char('k');
  EXPECT_EQ(Select(), kNoFile);
  ASSERT_EQ(observed.shots.size(), 4u);
  EXPECT_NE(RowText(Shot(2), 12).find(" Operation interrupted "), std::string::npos);
  EXPECT_EQ(Row(2, 9), " a       .bin       ") << "the box stands over the dialog";
  EXPECT_EQ(ScreenDiff(Shot(3), Shot(2)), "") << "a function key does not close the box";
  EXPECT_EQ(ScreenDiff(Screen(), before), "");
}

TEST_F(FileDialogTest, HelpKeepsTheHighlightAndState) {
  Files({"a.bin", "b.bin"});
  keys.Scan(scan::Down).Scan(scan::F1).Char(27).Scan(scan::Down).Char(13);
  EXPECT_EQ(Select(), "b.bin");
  ASSERT_EQ(observed.shots.size(), 5u);
  EXPECT_EQ(CellText(Shot(2), 10, 6, 11), "Help page 2");
  EXPECT_EQ(ScreenDiff(Shot(3), Shot(1)), "");
}

TEST_F(FileDialogTest, NamesOutsideTheUsualShape) {
  Files({"README", "averyverylongname.bin", std::string("x\x1b\x07.bin"), "a.b.bin"});
  for (int i = 0; i < 3; ++i) keys.Scan(scan::Down);
  keys.Char(13);
  EXPECT_EQ(Select("*"), "averyverylongname.bin");
  EXPECT_EQ(Row(0, 9), " README             ") << "no dot, no blanks";
  EXPECT_EQ(Row(0, 10), " a       .b.bin     ");
  EXPECT_EQ(Row(0, 11), " averyver.bin       ");
  // Control characters are drawn as their glyphs and move nothing.
  EXPECT_EQ(Shot(0).At(16, 11).ch, 'x');
  EXPECT_EQ(Shot(0).At(17, 11).ch, 0x1B);
  EXPECT_EQ(Shot(0).At(18, 11).ch, 0x07);
  EXPECT_EQ(Shot(0).At(23, 11).ch, ' ');
  EXPECT_EQ(Shot(0).At(24, 11).ch, '.');
}

TEST_F(FileDialogTest, ANameWithABlankIsReturnedAsItIs) {
  // Taking the blanks out of the shown name would name a file that is not there.
  Files({"my file.bin"});
  keys.Scan(scan::Down).Char(13);
  EXPECT_EQ(Select(), "my file.bin");
  EXPECT_EQ(Row(0, 9), " my file .bin       ");
}

TEST_F(FileDialogTest, TheScanStopsAtTwoHundredEntries) {
  std::vector<std::string> names;
  for (int i = 0; i < 210; ++i)
    names.push_back(std::string("f").append(std::to_string(1000 + i)).append(".bin"));
  Files(names);
  for (int i = 0; i < 205; ++i) keys.Scan(scan::Down);
  keys.Char(13);
  EXPECT_EQ(Select(), "f1198.bin");  // entry 200: ".." and 199 files
  EXPECT_EQ(FileCount, kFileListSize);
}

TEST_F(FileDialogTest, ARemovedCurrentDirectoryStillOffersTheWayOut) {
  // A directory removed while current lists nothing of its own; ".." leads back out.
  fs::create_directory(Path("list/gone"));
  fs::current_path(Path("list/gone"));
  fs::remove(Path("list/gone"));
  keys.Scan(scan::Down).Scan(scan::Up).Char(13).Char(27).Char(' ');
  EXPECT_EQ(Select(), kNoFile);
  EXPECT_EQ(ScreenDiff(Shot(0), Dialog(before, {" ..          <D>    "}, 1).grid), "");
  EXPECT_EQ(fs::current_path(), fs::path(Path("list")));
}

TEST_F(FileDialogTest, PaddingBeforeTheDot) {
  EXPECT_EQ(PadBeforeDot("A.BIN"), "A       .BIN");
  EXPECT_EQ(PadBeforeDot("ABCDEFGH.BIN"), "ABCDEFGH.BIN");
  EXPECT_EQ(PadBeforeDot("README"), "README");
  EXPECT_EQ(PadBeforeDot("a.bcdefghijk"), "a      .bcdefghijk") << "kept within the window";
}

// Names listed by their characters, the columns counted in characters; the name picked is the
// file's own.
TEST_F(FileDialogTest, NamesInAnyLanguageListedByTheirCharacters) {
  Files({"ab.bin", "é€.bin", "ü.bin", "\xFF.bin"});
  keys.Scan(scan::Down).Scan(scan::Down).Char(13);
  EXPECT_EQ(Select(), "é€.bin");
  EXPECT_EQ(Row(0, 8), " ..          <D>    ");
  EXPECT_EQ(Row(0, 9), " ab      .bin       ");
  EXPECT_EQ(Row(0, 10), " é?      .bin       ");
  EXPECT_EQ(Row(0, 11), " ü       .bin       ");
  EXPECT_EQ(Row(0, 12), " ?       .bin       ");
}

// As another user than root (who reads and enters anything): the dialog runs as nobody.
class FileDialogAsUserTest : public FileDialogTest {
 protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("list").c_str(), 0755), 0);
  }
  std::string SelectAsNobody() {
    if (seteuid(65534) != 0) {
      ADD_FAILURE() << "cannot become nobody";
      return "";
    }
    std::string chosen;
    try {
      chosen = Select();
    } catch (const vemko::ExitRequest& e) {
      ADD_FAILURE() << "the dialog ended the program: " << e.message;
    }
    EXPECT_EQ(seteuid(0), 0);
    return chosen;
  }
};

// A directory that can be entered but not read lists only "..", which leads back out; one that
// cannot be entered says so and the dialog goes on.
TEST_F(FileDialogAsUserTest, UnreadableOrClosedDirectoriesCanAlwaysBeLeft) {
  fs::create_directory(Path("list/dark"));
  fs::create_directory(Path("list/shut"));
  Files({"a.bin"});
  ASSERT_EQ(chmod(Path("list/dark").c_str(), 0311), 0);
  ASSERT_EQ(chmod(Path("list/shut").c_str(), 0700), 0);
  // "..", "dark", "shut", "a.bin": into dark, Down and Up stay, Enter on ".." leads out.
  keys.Scan(scan::Down).Char(13).Scan(scan::Down).Scan(scan::Up).Char(13);
  // Then shut: a message, closed with a key; then the file.
  keys.Scan(scan::Down).Scan(scan::Down).Char(13).Char(' ').Scan(scan::Down).Char(13);
  EXPECT_EQ(SelectAsNobody(), "a.bin");
  EXPECT_EQ(Row(2, 8), " ..          <D>    ");  // inside dark
  EXPECT_EQ(Row(2, 9), "                    ");
  EXPECT_EQ(fs::current_path(), fs::path(Path("list")));
  bool said = false;
  for (size_t i = 0; i < observed.shots.size(); ++i)
    said = said ||
           RowText(Shot(i), 12).find("Cannot enter shut (Permission denied)") != std::string::npos;
  EXPECT_TRUE(said);
}

// Images are opened only for reading: one the user may not write is listed and loads.
TEST_F(FileDialogAsUserTest, ReadOnlyImagesAreListed) {
  Files({"mine.bin", "theirs.bin"});
  ASSERT_EQ(chmod(Path("list/mine.bin").c_str(), 0666), 0);
  keys.Scan(scan::Down).Scan(scan::Down).Char(13);
  EXPECT_EQ(SelectAsNobody(), "theirs.bin");
  EXPECT_EQ(Row(0, 10), " theirs  .bin       ");
}

}  // namespace
}  // namespace vemko::test
