/*
 * Runs MessageBox and AskYesNo with their keys queued beforehand and checks the screens captured
 * while they wait. The captures in snaps, one for each key waited for, are compared with the
 * screen from before the call, and the live screen must be restored afterwards. Tests that loop
 * over cases clear the captures at the end of each pass, so that index 0 belongs to the current
 * case. In the batch face MessageBox becomes a console line, while AskYesNo still draws its box
 * and needs a key.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "fixture.h"
#include "help_files.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "state/state.h"

namespace vemko::test {
namespace {

using MessageBoxTest = DialogTest;

// The box's cells while it waits: its columns in the box's attribute, the rest untouched.
TEST_F(MessageBoxTest, GeometryFollowsTextLength) {
  struct Case {
    std::string text;
    int left, right;  // box window, screen columns
    int markRight;    // screen column of the right-hand marks
    uint8_t colorDisplay, attr;
  } cases[] = {
      {"Fourteen chars", 28, 52, 51, 1, 0x1F},         // even: last column blank
      {"Twenty-one characters", 25, 55, 55, 0, 0x70},  // odd: marks in the last column
      {"", 35, 45, 44, 1, 0x1F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    State.ColorDisplay = c.colorDisplay;
    // Checks the table itself before the box is drawn. The width is the text plus 11, less one for
    // an odd length, so it is always odd: 14 characters give 25 columns and 21 give 31.
    ASSERT_EQ(c.right - c.left + 1, static_cast<int>(c.text.size()) + 11 - (c.text.size() % 2));
    keys.Char(13);
    MessageBox(c.text);
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) {
        // The loops count rows and columns from 1 as the window does, while both grids count from
        // 0.
        const Cell& seen = snaps.At(0).At(col - 1, r - 1);
        bool inside = r >= 11 && r <= 13 && col >= c.left && col <= c.right;
        if (!inside) {
          ASSERT_EQ(seen, before.At(col - 1, r - 1)) << col << "," << r;
          continue;
        }
        ASSERT_EQ(seen.attr, c.attr) << col << "," << r;
        // Only the top and bottom rows of the box carry marks; row 12 holds the text.
        bool mark = r != 12 && (col == c.left || col == c.markRight);
        if (mark) {
          EXPECT_EQ(seen.ch, 249) << col << "," << r;
        }
      }
    // For the 14-character text the marks stand at 28 and 51 with 22 blanks between them, and
    // column 52 stays blank.
    EXPECT_EQ(SeenRow(11, c.left, c.right), "∙" + std::string(c.markRight - c.left - 1, ' ') + "∙" +
                                                std::string(c.right - c.markRight, ' '));
    EXPECT_EQ(SeenRow(12, c.left, c.right),
              "     " + c.text + std::string(c.right - c.left + 1 - 5 - c.text.size(), ' '));
    EXPECT_EQ(SeenRow(13, c.left, c.right), SeenRow(11, c.left, c.right));
    ExpectScreenRestored();
    snaps.screens.clear();
  }
}

TEST_F(MessageBoxTest, LongTextIsCutToKeepTheBoxOnScreen) {
  std::string text(100, 'x');
  keys.Char(' ');
  MessageBox(text);
  // 69 characters: the box spans columns 1 to 79.
  // By append: g++ 12 at -O3 warns falsely of "literal" + std::string(...).
  EXPECT_EQ(SeenRow(11, 1, 79), std::string("∙").append(77, ' ').append("∙"));
  EXPECT_EQ(SeenRow(12, 1, 79), std::string(5, ' ').append(69, 'x').append(5, ' '));
  // In grid coordinates this is screen column 80 of row 12, the one column the widest box leaves
  // free.
  EXPECT_EQ(snaps.At(0).At(79, 11), before.At(79, 11));
  ExpectScreenRestored();
}

TEST_F(MessageBoxTest, WaitsForAKeyWithACharacter) {
  // The first three keys carry no character and must be read and passed over; Esc is the one that
  // closes the box.
  keys.Scan(72).Scan(68).Scan(80).Char(27);
  MessageBox("Done");
  EXPECT_TRUE(keys.Empty());
  ExpectScreenRestored();
}

TEST_F(MessageBoxTest, BatchFaceIsAConsoleLineWithoutKeys) {
  SetConsoleMode(ConsoleMode::Stream);
  State.Interactive = 0;
  WriteText("Erase: ");
  MessageBox("MCU erased");
  MessageBox("next");
  // The first message continues the line already begun with "Erase: ", and each message ends its
  // own line.
  EXPECT_EQ(out.text, "Erase: MCU erased\nnext\n");
  EXPECT_TRUE(keys.Empty());
}

TEST_F(MessageBoxTest, AskYesNoAnswersOnlyToYAndN) {
  // The string is split after \x1b because D is a hex digit and would become part of the escape.
  // The last script puts \r between the two for the same effect.
  struct Case {
    const char* script;
    bool answer;
  } cases[] = {{"y", true},
               {"Y", true},
               {"n", false},
               {"N", false},
               {"\r\x1b"
                "Dd jy",
                true},
               {"\x1b\rDxN", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    keys.Scan(72).Text(c.script);
    // The prompt's letters don't decide what is accepted: D is offered here, yet the scripts show
    // it being ignored until y or n comes.
    EXPECT_EQ(AskYesNo("Leave program [D/N] ?"), c.answer);
    EXPECT_TRUE(keys.Empty());
    ExpectScreenRestored();
    snaps.screens.clear();
  }
}

TEST_F(MessageBoxTest, AskYesNoAlsoDrawsTheBoxInTheBatchFace) {
  State.Interactive = 0;
  keys.Char('y');
  EXPECT_TRUE(AskYesNo("Go on [Y/N] ?"));
  EXPECT_EQ(SeenRow(12, 29, 51), "     Go on [Y/N] ?     ");
  ExpectScreenRestored();
}

TEST_F(MessageBoxTest, F1ShowsTheCurrentHelpPageAndComesBackToTheSameBox) {
  PlaceProgramHere();
  WriteFile("vemkoeng.hlp", HelpFileBytes(HelpRecords({{"main keys"}, {"about saving"}})));
  // Pages count from 0, so topic 1 is the "about saving" page.
  State.HelpTopic = 1;
  // Message box: F1, then in the viewer Down and Esc, then a key for the box.
  keys.Scan(59).Scan(80).Char(27).Char('x');
  MessageBox("MCU not identified");
  // Yes/no prompt: F1, Esc, then the answer.
  keys.Scan(59).Char(27).Char('n');
  EXPECT_FALSE(AskYesNo("Leave program [Y/N] ?"));
  EXPECT_TRUE(keys.Empty());
  // Seven keys make seven captures: 0 is the message box, 1 and 2 the viewer, 3 the box again, 4
  // the prompt, 5 the viewer and 6 the prompt again.
  ASSERT_EQ(snaps.screens.size(), 7u);
  for (size_t viewer : {1, 2, 5}) {
    EXPECT_EQ(SeenRow(5, 10, 25, viewer), " Program help...");
    EXPECT_EQ(SeenRow(6, 10, 22, viewer), "about saving ");
  }
  // The viewer leaves the box's cells as they were.
  EXPECT_TRUE(SameCells(snaps.At(3), snaps.At(0)));
  EXPECT_TRUE(SameCells(snaps.At(6), snaps.At(4)));
  EXPECT_EQ(SeenRow(12, 26, 49, 3), "     MCU not identified ");
  ExpectScreenRestored();
}

}  // namespace
}  // namespace vemko::test
