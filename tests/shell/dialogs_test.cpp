// The options dialog (F10) and the sequence setup (Alt+S), driven through the main screen.
#include <gtest/gtest.h>

#include "main_screen_fixture.h"
#include "memory_port.h"
#include "platform/port.h"
#include "state/settings.h"

namespace vemko::test {
namespace {

using DialogTest = OnMainScreen<VemkoTest>;

// --- Options dialog: the choices start at screen column 19, panel row r is screen row 12 + r.

using OptionsDialogTest = DialogTest;

// One screen is recorded at each key read, including the read that finds no keys left, so six keys
// give shots 0 to 6 and shot n shows the result of the nth key. The base starts at 3BC to tell the
// mark, in column 18, from the highlight, which opens on 378 whatever the mark says. Enter is
// never pressed, so PortBase must come out unchanged.
TEST_F(OptionsDialogTest, AlwaysOpensOn378) {
  State.PortBase = 0x3BC;
  State.ImageFromFile = 1;
  keys.Scan(scan::F10).Scan(scan::Down).Scan(scan::Down).Char(27).Scan(scan::F10).Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 7u);
  EXPECT_EQ(Text(1, 19, 14, 3), "378");
  EXPECT_EQ(AttrAt(1, 19, 14), 0x8F);
  // Column 22 is just past "378", so the highlight covers the three characters and not the rest of
  // the row.
  EXPECT_EQ(AttrAt(1, 22, 14), 0xF8);
  EXPECT_EQ(Text(1, 18, 16, 1), "√");
  EXPECT_EQ(AttrAt(3, 19, 16), 0x8F);
  EXPECT_EQ(AttrAt(3, 19, 14), 0xF8);
  EXPECT_EQ(AttrAt(5, 19, 14), 0x8F) << "the second opening starts at 378 again";
  EXPECT_EQ(AttrAt(5, 19, 16), 0xF8);
  EXPECT_EQ(State.ImageFromFile, 0);
  EXPECT_EQ(State.PortBase, 0x3BC);
}

// The ten choices fill rows 14 to 23, so nine Downs reach the last one and the other three must
// change nothing. Shots 13 and 14 follow the eleventh and twelfth Down. In monochrome the pair of
// attributes is 0x07 for the highlighted choice and 0x70 for the rest, the mark column included.
TEST_F(OptionsDialogTest, HighlightStopsAtBothEndsAndProtectionIsKept) {
  std::vector<uint16_t> topics;
  observed.onRead = [&] { topics.push_back(State.HelpTopic); };
  keys.Scan(scan::F10).Scan(scan::Up);
  for (int i = 0; i < 12; ++i) keys.Scan(scan::Down);
  keys.Char(13).Char(27);
  State.ColorDisplay = 0;
  EXPECT_EQ(Run(), -1);
  // Index 1 is the first key read inside the dialog, so the help topic has to be set before the
  // dialog waits for a key.
  EXPECT_EQ(topics[1], 3);
  EXPECT_EQ(AttrAt(2, 19, 14), 0x07) << "Up on 378 stays";
  EXPECT_EQ(Text(14, 19, 23, 21), "Read/write protection");
  for (int c = 19; c < 40; ++c) EXPECT_EQ(AttrAt(14, c, 23), 0x07);
  EXPECT_EQ(ScreenDiff(Shot(14), Shot(13)), "") << "Down on the last row stays";
  EXPECT_EQ(Text(15, 18, 21, 1), " ");
  EXPECT_EQ(Text(15, 18, 23, 1), "√");
  EXPECT_EQ(AttrAt(15, 18, 23), 0x70);
  EXPECT_EQ(State.ProtectionMode, 2);
  EXPECT_EQ(Text(16, 18, 23, 1), "√") << "Esc keeps the choice";
}

// The resolver logs each base it is asked for. BindPort accounts for 0x378 and the first Enter for
// 0x278; the second Enter, on a row already marked, must add no third entry, so choosing the
// current port does not open it again.
TEST_F(OptionsDialogTest, EnterMovesThePortMarkAndRebindsThePort) {
  std::vector<uint16_t> resolved;
  SetPortResolver([&](uint16_t base) {
    resolved.push_back(base);
    return std::make_unique<MemoryPort>();
  });
  BindPort(0x378);
  keys.Scan(scan::F10).Scan(scan::Down).Char(13).Char(13).Char(27);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Text(3, 18, 14, 1), " ");
  EXPECT_EQ(Text(3, 18, 15, 1), "√");
  EXPECT_EQ(ScreenDiff(Shot(4), Shot(3)), "") << "Enter on the marked row draws it in place";
  EXPECT_EQ(State.PortBase, 0x278);
  EXPECT_EQ(BoundPortBase(), 0x278);
  EXPECT_EQ(resolved, (std::vector<uint16_t>{0x378, 0x278}));
}

// The failing resolver notes the problem and returns a DisconnectedPort instead of a null pointer.
// The shots then run: 3 the message box, 4 the dialog after the space closes the box, 5 the main
// screen, whose top row must now tell that there is no port.
TEST_F(OptionsDialogTest, APortThatCannotBeOpenedIsSaid) {
  SetPortResolver([](uint16_t base) -> std::unique_ptr<PortBackend> {
    if (base == 0x278) {
      NotePortProblem("cannot open /dev/parport1 (try --port=sim)");
      return std::make_unique<DisconnectedPort>("cannot open /dev/parport1");
    }
    return std::make_unique<MemoryPort>();
  });
  BindPort(0x378);
  keys.Scan(scan::F10).Scan(scan::Down).Char(13).Char(' ').Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 6u);
  EXPECT_NE(RowText(Shot(3), 12).find("cannot open /dev/parport1 (try --port=sim)"),
            std::string::npos);
  EXPECT_EQ(AttrAt(4, 19, 15), 0x8F) << "back in the dialog on the same row";
  EXPECT_EQ(RowText(Shot(4), 12), RowText(Shot(2), 12)) << "the box is gone";
  EXPECT_NE(RowText(Shot(5), 1).find("no port"), std::string::npos);
}

// AUTO on a port that is not there says why, as F8 does, and leaves the size as it was.
TEST_F(OptionsDialogTest, AutoOnADeadPortSaysWhy) {
  DisconnectedPort dead("vemko: cannot open /dev/parport9: no such device");
  UsePort(&dead, 0x378);
  keys.Scan(scan::F10);
  // Six Downs from row 14 lead to AUTO on row 20, below the three ports and the three chip sizes.
  for (int i = 0; i < 6; ++i) keys.Scan(scan::Down);
  keys.Char(13).Char(' ').Char(27);
  EXPECT_EQ(Run(), -1);
  // Counting back from the end keeps this right if the number of Downs changes: eleven shots here
  // make the box shot 8.
  const size_t box = observed.shots.size() - 3;  // the box, the dialog again, the main screen
  EXPECT_TRUE(BoxSays(box, "vemko: cannot open /dev/parport9: no such device"));
  EXPECT_EQ(State.McuSize, 2048);
  EXPECT_EQ(Text(box + 1, 18, 18, 1), "√") << "the chip mark stays on 2051";
}

// Three Downs reach row 17, the smallest chip, and two more reach row 19. Shots 5 and 8 each
// follow an Enter, and the old mark must be cleared as the new one is drawn, since one size holds
// at a time.
TEST_F(OptionsDialogTest, SizeChoicesMoveTheChipMark) {
  keys.Scan(scan::F10).Scan(scan::Down).Scan(scan::Down).Scan(scan::Down).Char(13);
  keys.Scan(scan::Down).Scan(scan::Down).Char(13).Char(27);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Text(5, 18, 17, 1), "√");
  EXPECT_EQ(Text(5, 18, 18, 1), " ");
  EXPECT_EQ(Text(8, 18, 17, 1), " ");
  EXPECT_EQ(Text(8, 18, 19, 1), "√");
  EXPECT_EQ(State.McuSize, 4096);
}

// A protection or size given for this run only is the user's own once chosen in the dialog, and
// is saved then as any choice; the one not chosen keeps the file's value.
TEST_F(OptionsDialogTest, AChoiceReplacesAValueGivenForThisRun) {
  State.ProtectionOverridden = 1;
  State.SizeOverridden = 1;
  // Down to the last choice, read/write protection.
  keys.Scan(scan::F10);
  for (int i = 0; i < 9; ++i) keys.Scan(scan::Down);
  keys.Char(13).Char(27);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(State.ProtectionMode, 2);
  EXPECT_EQ(State.ProtectionOverridden, 0);
  EXPECT_EQ(State.SizeOverridden, 1);
  // The size in memory is made to differ from the file before saving. With SizeOverridden still
  // set, the first two saved bytes must match the default file all the same.
  State.McuSize = 4096;
  SaveSettings();
  const std::string saved = ReadFile("vemko.cfg");
  EXPECT_EQ(saved[3], 2);
  EXPECT_EQ(DefaultSettings().substr(0, 2), saved.substr(0, 2));
}

// Help is drawn over the open dialog, so shot 4, after Esc leaves the help page, has to equal shot
// 2 cell by cell, highlight included. The last Esc then closes the dialog itself.
TEST_F(OptionsDialogTest, HelpIsPageThreeAndKeepsTheRow) {
  keys.Scan(scan::F10).Scan(scan::Down).Scan(scan::F1).Char(27).Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 6u);
  EXPECT_EQ(CellText(Shot(3), 10, 6, 11), "Help page 3");
  EXPECT_EQ(ScreenDiff(Shot(4), Shot(2)), "");
}

// Run gives 0 here because the confirmed exit ends the program before the keys run out; the other
// tests end with -1. The answer is accepted as 'N' and as 'y', so both cases of letter are covered
// between the two prompts.
TEST_F(OptionsDialogTest, AltXAnsweredNoClosesTheDialogAndYesEndsTheProgram) {
  keys.Scan(scan::F10).Scan(scan::AltX).Char('N').Scan(scan::Down);
  keys.Scan(scan::F10).Scan(scan::AltX).Char('y');
  std::vector<int> offsets;
  observed.onRead = [&] { offsets.push_back(State.ViewOffset); };
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(RowText(Shot(2), 12).find("Leave program [Y/N] ?"), std::string::npos);
  // Read 4 comes after the Down that follows the no. An offset of 16 shows that the key scrolled
  // the main screen by one row of bytes instead of moving a highlight in a dialog still open.
  EXPECT_EQ(offsets[4], 16) << "after the no the main screen takes keys again";
  EXPECT_EQ(ReadFile("vemko.cfg"), DefaultSettings());
}

// --- Sequence setup: window columns 20-60, rows 7-16; item i on screen row 8 + i from column 21.

using SequenceSetupTest = DialogTest;

// Builds the whole expected screen from the one beneath it, so a comparison also catches stray
// cells outside the window. Any nonzero choice is drawn as checked; cursor is the index of the
// highlighted item.
ExpectedScreen SetupOver(const ScreenGrid& under, const uint8_t* choices, int cursor) {
  const char* items[] = {"Identification",
                         "Erase EEprom and blank check",
                         "Program EEprom memory",
                         "Verify contents",
                         "Lock EEprom",
                         "Reports",
                         "Messages durring programming",
                         "Leave program when finished"};
  ExpectedScreen e;
  e.grid = under;
  e.Fill(20, 7, 60, 16, ' ', 0x00).Fill(20, 7, 60, 7, ' ', 0x4F).Fill(20, 16, 60, 16, ' ', 0x4F);
  e.Text(20, 7, " Programming sequence setup", 0x4F).Text(20, 16, " F1∙Help  │", 0x4F);
  for (int i = 0; i < 8; ++i) {
    std::string item = items[i];
    // The padding is done before the mark is added because resize counts bytes and "√" takes
    // several in UTF-8. Four columns of mark and 35 of text fill columns 21 to 59, leaving 20 and
    // 60 as the border.
    item.resize(35, ' ');
    e.Text(21, 8 + i, (choices[i] ? "(√) " : "( ) ") + item, i == cursor ? 0xF0 : 0x0F);
  }
  return e;
}

// The extra key before Alt+S makes shot 1 the screen to compare with: shot 2 must be that screen
// plus the window, and shot 3 must be that screen again.
TEST_F(SequenceSetupTest, DrawnOverTheMainScreenAndRestoredExactly) {
  keys.Char('x').Scan(scan::AltS).Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 4u);
  const uint8_t defaults[] = {1, 1, 1, 1, 0, 1, 1, 0};
  EXPECT_EQ(ScreenDiff(Shot(2), SetupOver(Shot(1), defaults, 0).grid), "");
  EXPECT_EQ(ScreenDiff(Shot(3), Shot(1)), "");
}

// The record may hold a nonzero value other than 1. Such a value shows as checked and stays
// untouched until Enter, which stores 0 and then 1, so 5 is never restored.
TEST_F(SequenceSetupTest, EnterTurnsFiveIntoZeroThenOne) {
  State.SettingsRecord[7] = 5;
  std::vector<int> bytes;
  observed.onRead = [&] { bytes.push_back(State.SettingsRecord[7]); };
  keys.Scan(scan::AltS).Char(13).Char(13).Char(27);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(bytes, (std::vector<int>{5, 5, 0, 1, 1}));
  EXPECT_EQ(Text(1, 21, 8, 4), "(√) ");
  EXPECT_EQ(Text(2, 21, 8, 4), "( ) ");
  EXPECT_EQ(AttrAt(2, 21, 8), 0xF0);
  EXPECT_EQ(Text(3, 21, 8, 4), "(√) ");
}

// Item i is kept in byte 7 + i of SettingsRecord, so the last item is byte 14. Seven Downs reach
// it and two more must do nothing; Enter then has to change byte 14 and leave byte 7 alone.
TEST_F(SequenceSetupTest, CursorStopsAtBothEnds) {
  State.ColorDisplay = 0;
  keys.Scan(scan::AltS).Scan(scan::Up);
  for (int i = 0; i < 9; ++i) keys.Scan(scan::Down);
  keys.Char(13).Char(27);
  EXPECT_EQ(Run(), -1);
  const uint8_t defaults[] = {1, 1, 1, 1, 0, 1, 1, 0};
  ExpectedScreen top = SetupOver(Shot(0), defaults, 0);
  // Monochrome: title and key line 0x70, items 0x07, the highlight 0x70.
  for (int r = 7; r <= 16; ++r)
    for (int c = 20; c <= 60; ++c) {
      // At counts from zero while the screen coordinates count from one. Only cells of the window
      // are recoloured, as the screen under it was already drawn in monochrome.
      Cell& cell = top.grid.At(c - 1, r - 1);
      cell.attr = cell.attr == 0x4F || cell.attr == 0xF0 ? 0x70 : cell.attr == 0x0F ? 0x07 : 0;
    }
  EXPECT_EQ(ScreenDiff(Shot(2), top.grid), "") << "Up on the first item stays";
  EXPECT_EQ(AttrAt(11, 21, 15), 0x70);
  EXPECT_EQ(ScreenDiff(Shot(11), Shot(10)), "") << "Down on the last item stays";
  EXPECT_EQ(State.SettingsRecord[14], 1);
  EXPECT_EQ(State.SettingsRecord[7], 1);
}

// Read 3 is the one made by the help page, hence topics[3]. Shot 4 must match shot 2, with the
// second item still highlighted.
TEST_F(SequenceSetupTest, HelpIsPageTenAndTheDialogComesBack) {
  std::vector<uint16_t> topics;
  observed.onRead = [&] { topics.push_back(State.HelpTopic); };
  keys.Scan(scan::AltS).Scan(scan::Down).Scan(scan::F1).Char(27).Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 6u);
  EXPECT_EQ(topics[3], 10);
  EXPECT_EQ(CellText(Shot(3), 10, 6, 12), "Help page 10");
  EXPECT_EQ(ScreenDiff(Shot(4), Shot(2)), "");
}

}  // namespace
}  // namespace vemko::test
