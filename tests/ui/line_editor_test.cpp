/*
 * Feeds queued keystrokes to EditLine and checks the edited text, the code it ends with, the cells
 * it leaves on screen and the text cursor. A whole script is queued before the call, since
 * EditLine returns only on an ending key. Two tests also install a Watcher as presenter, because
 * the highlighted field and the shown cursor exist only while the editor waits and can't be read
 * after it returns. The presenter is shared state, so these tests set it back to nullptr before
 * the local Watcher goes out of scope.
 */
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "platform/cp437.h"
#include "platform/presenter.h"
#include "platform/screen.h"
#include "state/state.h"

namespace vemko::test {
namespace {

// A key of the script: a character, or 0 and a scan code, with the shift state it came with.
struct Key {
  uint8_t ch, scan = 0, shift = 0;
};

constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t Left = scan::Left, Right = scan::Right, Up = scan::Up, Down = scan::Down,
                  Del = scan::Del, Ins = scan::Ins;

std::vector<Key> Typed(const std::string& s, uint8_t shift = 0) {
  std::vector<Key> k;
  for (char c : s) k.push_back({static_cast<uint8_t>(c), 0, shift});
  return k;
}
Key S(uint8_t scan) {
  return {0, scan};
}
Key C(uint8_t ch, uint8_t shift = 0) {
  return {ch, 0, shift};
}
// Joins typed text with the key that ends it. The left side is taken by value and serves as the
// result, so neither operand of the caller changes.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LineEditorTest : public ScreenTest {
 protected:
  // Only queues the keys; nothing reacts to them until EditLine reads. A zero character marks a
  // key that goes in by its scan code.
  void Script(const std::vector<Key>& ks) {
    for (const Key& k : ks) {
      if (k.ch)
        keys.Char(k.ch, k.shift);
      else
        keys.Scan(k.scan, k.shift);
    }
  }
  // The field's characters, CP437.
  std::string Field(int column, int row, int len) const {
    // Column and row count from 1 here, unlike Screen().At, which counts from 0.
    std::string s;
    for (int c = column; c < column + len; ++c) s += static_cast<char>(At(c, row).ch);
    return s;
  }
};

TEST_F(LineEditorTest, EditingCases) {
  struct Case {
    const char* name;
    std::string text;
    uint8_t maxLen;
    std::vector<Key> keys;
    std::string result;
    uint8_t code;
  };
  // Editing starts with the cursor after the last character, so the number of Left keys gives the
  // position. In "abcd" two of them put it between b and c: Backspace then gives "acd" and Del
  // gives "abd". In the last case the 16 characters are first cut to "abcdefghijkl", Backspace
  // removes the l and z takes its place.
  const Case cases[] = {
      {"13th character ignored", "", 12, Typed("ABCDEFGHIJKLM") + std::vector{C(13)},
       "ABCDEFGHIJKL", 11},
      {"Backspace and Left at 0 do nothing",
       "abc",
       12,
       {S(Left), S(Left), S(Left), C(8), S(Left), C('x'), C(13)},
       "xbc",
       11},
      {"Right and Del at the end do nothing", "abc", 12, {S(Right), S(Del), C(13)}, "abc", 11},
      {"Num Lock inserts in the middle",
       "abc",
       12,
       {S(Left), S(Left), C('X', kNumLock), C(13)},
       "aXbc",
       11},
      {"no shift bit overwrites in the middle",
       "abc",
       12,
       {S(Left), S(Left), C('X'), C(13)},
       "aXc",
       11},
      {"Ins toggles insert mode", "abc", 12, {S(Ins), S(Left), S(Left), C('X'), C(13)}, "aXbc", 11},
      {"at the end both modes append", "ab", 12, {C('c'), C('d', kNumLock), C(13)}, "abcd", 11},
      {"a full field takes nothing, not even overwrite",
       "abcd",
       4,
       {S(Left), S(Left), C('X'), C('Y', kNumLock), C(13)},
       "abcd",
       11},
      {"Backspace deletes left of the cursor",
       "abcd",
       12,
       {S(Left), S(Left), C(8), C(13)},
       "acd",
       11},
      {"Del deletes right of the cursor", "abcd", 12, {S(Left), S(Left), S(Del), C(13)}, "abd", 11},
      {"Right moves back into the text",
       "abcd",
       12,
       {S(Left), S(Left), S(Left), S(Right), C('X'), C(13)},
       "abXd",
       11},
      {"control and high codes do nothing", "ab", 12, {C(9), C(200), C(1), S(71), C(13)}, "ab", 11},
      {"code 127 is typed", "", 12, {C(127), C(13)}, "\x7F", 11},
      {"Esc keeps the text as edited", "", 12, Typed("ab") + std::vector{C(27)}, "ab", 1},
      {"Up ends with 10", "x", 12, {S(Up)}, "x", 10},
      {"Down ends with 11", "x", 12, {S(Down)}, "x", 11},
      {"longer text is cut to the field",
       "abcdefghijklmnop",
       12,
       {C(8), C('z'), C(13)},
       "abcdefghijkz",
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one keyboard and one screen. Text left by an earlier, longer field could
    // otherwise show up in the cell that must be untouched after a shorter one.
    ResetKeyboard();
    ResetScreen();
    Script(c.keys);
    std::string text = c.text;
    uint8_t code = 0;
    EditLine(32, 25, c.maxLen, text, code);
    // An empty queue shows that the last key ended the edit and none before it did.
    EXPECT_TRUE(keys.Empty());
    EXPECT_EQ(text, c.result);
    EXPECT_EQ(code, c.code);
    // The field stays on screen in the normal attribute; the cursor after its last cell.
    EXPECT_EQ(Field(32, 25, c.maxLen), c.result + std::string(c.maxLen - c.result.size(), ' '));
    for (int col = 32; col < 32 + c.maxLen; ++col) EXPECT_EQ(At(col, 25).attr, 0x07);
    EXPECT_EQ(At(32 + c.maxLen, 25).attr, 0x07);  // untouched
    EXPECT_EQ(At(32 + c.maxLen, 25).ch, ' ');
    // A field of 12 cells from column 32 fills columns 32 to 43, which puts the cursor at 44
    // whatever the length of the text.
    EXPECT_EQ(CursorColumn(), 32 + c.maxLen);
  }
}

// Sees the screen and the text cursor whenever the editor waits for a key.
class Watcher : public Presenter {
 public:
  // Adds one entry to each list per wait, so a script of n keys should leave n entries. The field
  // position counts from 1 and is lowered by one for the grid.
  void Present() override {
    cursorAtRead.push_back(cursor);
    attrAtRead.push_back(Screen().At(fieldCol - 1, fieldRow - 1).attr);
    firstCellAtRead.push_back(Screen().At(fieldCol - 1, fieldRow - 1).ch);
  }
  // Empty on purpose for the lists: a redraw that is not a wait for a key must add no entry.
  void PresentIfDue() override {}
  // Keeps just the latest position; Present copies it into the list. The tests take {0, 0} as the
  // hidden cursor.
  void ShowCursorAt(int column, int row) override { cursor = {column, row}; }
  void Restore() override {}
  std::pair<int, int> cursor{0, 0};
  int fieldCol = 0, fieldRow = 0;
  std::vector<std::pair<int, int>> cursorAtRead;
  std::vector<uint8_t> attrAtRead, firstCellAtRead;
};

TEST_F(LineEditorTest, CursorShownAtTheEditPositionOnlyWhileWaiting) {
  Watcher w;
  w.fieldCol = 13;  // window column 3 of a window from screen column 11
  w.fieldRow = 6;
  SetPresenter(&w);
  SetWindow(11, 5, 70, 20);
  Script({C('a'), S(Left), C(13)});
  std::string text = "xy";
  uint8_t code = 0;
  EditLine(3, 2, 8, text, code);
  SetPresenter(nullptr);
  // The field starts at screen column 11 + 3 - 1 = 13 and row 5 + 2 - 1 = 6. After "xy" the cursor
  // is at 15, typing a moves it to 16 and Left brings it back to 15.
  EXPECT_EQ(w.cursorAtRead, (std::vector<std::pair<int, int>>{{15, 6}, {16, 6}, {15, 6}}));
  EXPECT_EQ(w.cursor, (std::pair<int, int>{0, 0}));  // hidden once the key is read
  EXPECT_EQ(w.attrAtRead, (std::vector<uint8_t>{0xF8, 0xF8, 0xF8}));
  EXPECT_EQ(Field(13, 6, 8), "xya     ");
}

TEST_F(LineEditorTest, MaskedDisplayAndMonochromeAttribute) {
  Watcher w;
  w.fieldCol = 32;
  w.fieldRow = 25;
  SetPresenter(&w);
  State.ColorDisplay = 0;
  Script({C('d'), C(27)});
  std::string text = "abc";
  // The code is input as well as output: 0x80 goes in to ask for the masked display, and Esc
  // replaces it with 1.
  uint8_t code = 0x80;
  EditLine(32, 25, 12, text, code);
  SetPresenter(nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(text, "abcd");
  EXPECT_EQ(w.attrAtRead, (std::vector<uint8_t>{0x70, 0x70}));
  // 0xFE is the square of code page 437. The mask affects the cells only, as the returned text is
  // still "abcd".
  EXPECT_EQ(w.firstCellAtRead, (std::vector<uint8_t>{0xFE, 0xFE}));
  EXPECT_EQ(Field(32, 25, 12), Cp("■■■■        "));
}

}  // namespace
}  // namespace vemko::test
