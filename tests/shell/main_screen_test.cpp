/*
 * Runs the main screen on scripted keys and checks what it showed, what it left in State and how
 * it ended. Run() plays the script to its end and gives -1, or the exit code if the program ended
 * first. Shot(i) is the screen at key read i, from 0, so Shot(0) stands before the first key, and
 * four keys give five shots when the last read finds the script empty. An onRead callback samples
 * State or the port at those same moments and has to be set before Run().
 */
#include "shell/main_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "main_screen_expected.h"
#include "main_screen_fixture.h"
#include "recording_port.h"

namespace vemko::test {
namespace {

using MainScreenTest = OnMainScreen<VemkoTest>;

// Whether 12 V ever reached RST/VPP, as every lock or erase pulse needs.
bool VppEverOn(const RecordingPort& port) {
  // Both low bits must be set in the same write: 0xF3 counts, 0xF1 or 0xF2 does not.
  for (const PortAccess& access : port.log)
    if (access.write && access.reg == PortReg::Control && (access.value & 0x03) == 0x03)
      return true;
  return false;
}

ExpectedScreen DrawnScreen(bool colour) {
  return DrawnMainScreen(colour, "memory port");
}

// After a key the title and the status line are drawn again, the status line in 0xF0 / 0x70.
ExpectedScreen AfterKey(bool colour) {
  ExpectedScreen e = DrawnScreen(colour);
  // Columns count from 1 here and from 0 in At(), whose row 24 is the 25th. Only attributes
  // change, so the text must still match the first drawing.
  for (int c = 1; c <= 80; ++c) e.grid.At(c - 1, 24).attr = colour ? 0xF0 : 0x70;
  return e;
}

TEST_F(MainScreenTest, DrawnCellByCellInColourAndMonochrome) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    // The second round needs an empty shot list, or Shot(0) would still be the colour screen of
    // the first.
    ResetScreen();
    observed.shots.clear();
    State.ColorDisplay = colour;
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(ScreenDiff(Shot(0), DrawnScreen(colour).grid), "");
  }
}

TEST_F(MainScreenTest, KeysWithACharacterOnlyRedrawTitleAndStatus) {
  // Both bits are set before the first read and again after each check, so every read has to find
  // them freshly cleared.
  memoryPort.control = 0x03;
  observed.onRead = [this] {
    EXPECT_EQ(memoryPort.control & 0x03, 0) << "powered down before every key";
    memoryPort.control = 0x03;
  };
  keys.Char(13).Char(27).Char('a').Char('7');
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 5u);
  // Shot 0 is left out: its status line still has the attributes of the first drawing.
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(ScreenDiff(Shot(i), AfterKey(true).grid), "") << i;
  EXPECT_EQ(State.QuitRequested, 0);
}

TEST_F(MainScreenTest, ScrollingStopsAtTheChipsLastPage) {
  // With 128 bytes to a page, the last page of 1024 bytes starts at 1024 - 128 = 896. Seven PgDn
  // reach it and the other two must stay there.
  State.McuSize = 1024;
  std::vector<int> offsets;
  observed.onRead = [&] { offsets.push_back(State.ViewOffset); };
  for (int i = 0; i < 9; ++i) keys.Scan(scan::PgDn);
  keys.Scan(scan::Up).Scan(scan::Down).Scan(scan::PgUp);
  for (int i = 0; i < 7; ++i) keys.Scan(scan::PgUp);
  keys.Scan(scan::Up);
  EXPECT_EQ(Run(), -1);
  std::vector<int> want = {0, 128, 256, 384, 512, 640, 768, 896, 896, 896, 880, 896, 768};
  for (int v : {640, 512, 384, 256, 128, 0, 0, 0}) want.push_back(v);
  EXPECT_EQ(offsets, want);
  // The last page runs from 0x0380 in row 4 to 0x03F0 in row 11, eight rows of 16 bytes.
  EXPECT_EQ(CellText(Shot(8), 26, 4, 6), " 0380 ");
  EXPECT_EQ(CellText(Shot(9), 26, 11, 6), " 03F0 ");
}

TEST_F(MainScreenTest, ShiftedScrollKeysDoNothing) {
  std::vector<int> offsets;
  observed.onRead = [&] { offsets.push_back(State.ViewOffset); };
  // The first Down moves to 16, so a shifted Up that wrongly worked would show as 0.
  keys.Scan(scan::Down).Scan(scan::Up, 0x01).Scan(scan::PgDn, 0x02).Scan(scan::Down, 0x03);
  keys.Scan(scan::Up, 0x80);  // Insert on is no Shift
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(offsets, (std::vector<int>{0, 16, 16, 16, 16, 0}));
  EXPECT_EQ(ScreenDiff(Shot(4), Shot(2)), "");
}

TEST_F(MainScreenTest, LeavingAnsweredNoThenYesWritesTheSettings) {
  State.ColorDisplay = 0;  // as option -M leaves it
  // The default file has another value here, so finding 0xAB at offset 6 shows that the file is
  // written from the record in State.
  State.SettingsRecord[6] = 0xAB;
  std::filesystem::create_directory(Path("sub"));
  // Running from a subdirectory makes the last check mean something: leaving must go back to
  // State.StartDirectory.
  std::filesystem::current_path(Path("sub"));
  std::vector<uint16_t> topics;
  observed.onRead = [&] { topics.push_back(State.HelpTopic); };
  keys.Scan(scan::AltX).Char('n').Scan(scan::AltX).Char('Y');
  EXPECT_EQ(Run(), 0);
  // Main loop, question (topic 4), main loop again, question.
  EXPECT_EQ(topics, (std::vector<uint16_t>{0, 4, 0, 4}));
  EXPECT_NE(RowText(Shot(1), 12).find("Leave program [Y/N] ?"), std::string::npos);
  EXPECT_EQ(ScreenDiff(Shot(2), AfterKey(false).grid), "");
  ExpectedScreen cleared;
  EXPECT_EQ(ScreenDiff(Screen(), cleared.grid), "");
  std::string cfg = ReadFile("vemko.cfg");
  std::string want = DefaultSettings();
  want[2] = 0;
  want[6] = static_cast<char>(0xAB);
  EXPECT_EQ(cfg, want);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir));
}

TEST_F(MainScreenTest, AltCSwitchesTheDisplayKindAndDrawsEverything) {
  // Down comes first so that the offsets show Alt+C putting the view back from 16 to 0.
  keys.Scan(scan::Down).Scan(scan::AltC).Scan(scan::AltC);
  std::vector<int> offsets;
  observed.onRead = [&] { offsets.push_back(State.ViewOffset); };
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(offsets, (std::vector<int>{0, 16, 0, 0}));
  // Alt+C draws the whole screen, status line in its first attribute, and no redraw after it.
  EXPECT_EQ(ScreenDiff(Shot(2), DrawnScreen(false).grid), "");
  EXPECT_EQ(ScreenDiff(Shot(3), DrawnScreen(true).grid), "");
  EXPECT_EQ(State.ColorDisplay, 1);
}

TEST_F(MainScreenTest, HelpShowsPageZero) {
  keys.Scan(scan::F1).Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 3u);
  EXPECT_EQ(CellText(Shot(1), 10, 6, 11), "Help page 0");
  EXPECT_EQ(ScreenDiff(Shot(2), AfterKey(true).grid), "");
}

TEST_F(MainScreenTest, LockWithoutProtectionSendsNothing) {
  RecordingPort recorder(memoryPort);
  // From here on port accesses pass through the recorder, whose log VppEverOn() searches.
  UsePort(&recorder, 0x378);
  std::vector<uint16_t> topics;
  observed.onRead = [&] { topics.push_back(State.HelpTopic); };
  keys.Scan(scan::F9).Char(' ');
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(topics, (std::vector<uint16_t>{0, 6, 0}));
  EXPECT_NE(RowText(Shot(1), 12).find(" No protection enabled "), std::string::npos);
  EXPECT_FALSE(VppEverOn(recorder));
}

TEST_F(MainScreenTest, LockQuestionAnsweredNoSendsNothing) {
  // A protection mode other than none gets past the "No protection enabled" box to the question.
  State.ProtectionMode = 2;
  RecordingPort recorder(memoryPort);
  UsePort(&recorder, 0x378);
  keys.Scan(scan::F9).Char(13).Char('n');
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 4u);
  EXPECT_NE(RowText(Shot(1), 12).find("Do you want to protect your ATMEL MCU [Y/N]?"),
            std::string::npos);
  EXPECT_EQ(ScreenDiff(Shot(2), Shot(1)), "") << "Enter is no answer";
  EXPECT_FALSE(VppEverOn(recorder));
}

TEST_F(MainScreenTest, MissingFileNamedOnTheCommandLineEndsTheProgram) {
  State.ReadFileName = "missing.bin";
  EXPECT_EQ(Run(), 2);
}

TEST_F(MainScreenTest, APortProblemIsShownOnceAtTheStart) {
  // SetUp() empties the noted problem, so it has to be noted here, after it.
  NotePortProblem(
      "cannot open /dev/parport0: Permission denied; join the group lp, or try --port=sim");
  keys.Char(' ').Scan(scan::AltC).Char('x');
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 4u);
  EXPECT_TRUE(BoxSays(0, "cannot open /dev/parport0: Permission denied; join the group lp, or"));
  EXPECT_TRUE(BoxSays(0, "try --port=sim", 2)) << "one box of two lines";
  // The key that closes the box is not a main loop key, so the screen matches the first drawing
  // and not AfterKey().
  EXPECT_EQ(ScreenDiff(Shot(1), DrawnScreen(true).grid), "");
  EXPECT_EQ(ScreenDiff(Shot(2), DrawnScreen(false).grid), "") << "not again after Alt+C";
}

TEST_F(MainScreenTest, TitleFitsTheRow) {
  EXPECT_LE(MainTitle().size(), 79u);
  // Thirteen bytes hold the text only if Cp() turns the bar into one byte: 12 characters before it
  // and the bar itself.
  EXPECT_EQ(MainTitle().substr(0, 13), Cp(" Vemko V2.5 │"));
}

}  // namespace
}  // namespace vemko::test
