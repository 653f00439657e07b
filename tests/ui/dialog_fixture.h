// The bench for modal windows: a patterned screen to restore, and a keyboard that remembers the
// screen as it stood at every key read, so that a test can look at a window while it waits.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "scripted_keys.h"
#include "state/state.h"

namespace vemko::test {

inline bool SameCells(const ScreenGrid& a, const ScreenGrid& b) {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c)
      if (!(a.At(c, r) == b.At(c, r))) return false;
  return true;
}

class KeySnapshots : public KeySource {
 public:
  explicit KeySnapshots(ScriptedKeys& keys) : keys_(keys) {}
  ~KeySnapshots() override {
    if (CurrentKeySource() == this) SetKeySource(nullptr);
  }
  // Takes the place of the scripted keys as the program's keyboard.
  void Install() { SetKeySource(this); }
  KeyEvent Read() override {
    screens.push_back(Screen());
    return keys_.Read();
  }
  // The screen at the n-th key read, from 0.
  const ScreenGrid& At(size_t n) const { return screens.at(n); }
  std::vector<ScreenGrid> screens;

 private:
  ScriptedKeys& keys_;
};

class DialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Every cell differs from its neighbours, so that a shifted copy shows.
    FillScreen([](int c, int r) {
      return Cell{static_cast<uint8_t>('A' + (c * 3 + r) % 26), static_cast<uint8_t>(r * 5 + c)};
    });
    before = Screen();
    snaps.Install();
  }
  // The screen as before the window opened, and the full-screen window set again.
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
  // Screen columns from..to of a row, as UTF-8, as the n-th key read saw it.
  std::string SeenRow(int row, int from, int to, size_t n = 0) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += Cp437ToUtf8(snaps.At(n).At(c - 1, row - 1).ch);
    return s;
  }
  ScreenGrid before{};
  KeySnapshots snaps{keys};
};

}  // namespace vemko::test
