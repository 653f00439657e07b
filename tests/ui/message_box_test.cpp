#include "ui/message_box.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "image/state.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace vemko::test {
namespace {

class MessageBoxTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    SetConsoleMode(ConsoleMode::Grid);
    State.Interactive = 1;
    State.ColorDisplay = 1;
    // A patterned screen, so that the restore is checked cell by cell.
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        Screen().At(c, r) = Cell{static_cast<uint8_t>('a' + (c + r) % 26), static_cast<uint8_t>(r)};
    before = Screen();
  }
  // Screen as it stood while the box waited, captured at the first key read.
  struct Snapshot : KeySource {
    ScriptedKeys* keys = nullptr;
    ScreenGrid seen{};
    bool taken = false;
    KeyEvent Read() override {
      if (!taken) seen = Screen();
      taken = true;
      return keys->Read();
    }
  };
  void Snap() {
    snap.keys = &keys;
    SetKeySource(&snap);
  }
  void ExpectScreenRestored() {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        ASSERT_EQ(Screen().At(c, r), before.At(c, r)) << c + 1 << "," << r + 1;
    WindowRect w = CurrentWindow();
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, 79);
    EXPECT_EQ(w.bottom, 24);
  }
  std::string SeenRow(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += Cp437ToUtf8(snap.seen.At(c - 1, row - 1).ch);
    return s;
  }
  ScreenGrid before{};
  Snapshot snap;
};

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
    ASSERT_EQ(c.right - c.left + 1, static_cast<int>(c.text.size()) + 11 - (c.text.size() % 2));
    keys.Char(13);
    Snap();
    MessageBox(c.text);
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) {
        const Cell& seen = snap.seen.At(col - 1, r - 1);
        bool inside = r >= 11 && r <= 13 && col >= c.left && col <= c.right;
        if (!inside) {
          ASSERT_EQ(seen, before.At(col - 1, r - 1)) << col << "," << r;
          continue;
        }
        ASSERT_EQ(seen.attr, c.attr) << col << "," << r;
        bool mark = r != 12 && (col == c.left || col == c.markRight);
        if (mark) {
          EXPECT_EQ(seen.ch, 249) << col << "," << r;
        }
      }
    EXPECT_EQ(SeenRow(11, c.left, c.right), "∙" + std::string(c.markRight - c.left - 1, ' ') + "∙" +
                                                std::string(c.right - c.markRight, ' '));
    EXPECT_EQ(SeenRow(12, c.left, c.right),
              "     " + c.text + std::string(c.right - c.left + 1 - 5 - c.text.size(), ' '));
    EXPECT_EQ(SeenRow(13, c.left, c.right), SeenRow(11, c.left, c.right));
    ExpectScreenRestored();
    snap.taken = false;
  }
}

TEST_F(MessageBoxTest, LongTextIsCutToKeepTheBoxOnScreen) {
  std::string text(100, 'x');
  keys.Char(' ');
  Snap();
  MessageBox(text);
  // 69 characters: the box spans columns 1 to 79.
  EXPECT_EQ(SeenRow(11, 1, 79), "∙" + std::string(77, ' ') + "∙");
  EXPECT_EQ(SeenRow(12, 1, 79), "     " + std::string(69, 'x') + "     ");
  EXPECT_EQ(snap.seen.At(79, 11), before.At(79, 11));
  ExpectScreenRestored();
}

TEST_F(MessageBoxTest, WaitsForAKeyWithACharacter) {
  keys.Scan(72).Scan(68).Scan(80).Char(27);
  Snap();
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
  EXPECT_EQ(out.text, "Erase: MCU erased\nnext\n");
  EXPECT_TRUE(keys.Empty());
}

TEST_F(MessageBoxTest, AskYesNoAnswersOnlyToYAndN) {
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
    Snap();
    EXPECT_EQ(AskYesNo("Leave program [D/N] ?"), c.answer);
    EXPECT_TRUE(keys.Empty());
    ExpectScreenRestored();
  }
}

TEST_F(MessageBoxTest, AskYesNoAlsoDrawsTheBoxInTheBatchFace) {
  State.Interactive = 0;
  keys.Char('y');
  Snap();
  EXPECT_TRUE(AskYesNo("Go on [Y/N] ?"));
  EXPECT_EQ(SeenRow(12, 29, 51), "     Go on [Y/N] ?     ");
  ExpectScreenRestored();
}

}  // namespace
}  // namespace vemko::test
