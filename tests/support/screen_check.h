// Looking at the full-screen face headless: the screen each time the program waits for a key,
// expected screens painted cell by cell, and a readable difference of two screens.
#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "scripted_keys.h"
#include "ui/help.h"

namespace vemko::test {

// Passes the scripted keys on, keeping a copy of the screen as it stands at every key read:
// shots[0] is the screen when the first key is read, and so on.
class ObservedKeys : public KeySource {
 public:
  explicit ObservedKeys(ScriptedKeys& keys) : keys_(keys) {}
  KeyEvent Read() override {
    shots.push_back(Screen());
    if (onRead) onRead();
    return keys_.Read();
  }
  std::vector<ScreenGrid> shots;
  std::function<void()> onRead;  // runs at every key read, before the key is taken

 private:
  ScriptedKeys& keys_;
};

// A screen to compare with, painted with 1-based columns and rows.
struct ExpectedScreen {
  ScreenGrid grid;
  ExpectedScreen& Fill(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) grid.At(c - 1, r - 1) = Cell{ch, attr};
    return *this;
  }
  // text is UTF-8, drawn as its CP437 bytes.
  ExpectedScreen& Text(int column, int row, const std::string& text, uint8_t attr) {
    std::string bytes = Cp(text);
    for (size_t i = 0; i < bytes.size(); ++i)
      grid.At(column - 1 + static_cast<int>(i), row - 1) =
          Cell{static_cast<uint8_t>(bytes[i]), attr};
    return *this;
  }
};

// The cells in which two screens differ (at most ten of them), empty when they are equal.
inline std::string ScreenDiff(const ScreenGrid& actual, const ScreenGrid& expected) {
  std::ostringstream out;
  int shown = 0, total = 0;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& a = actual.At(c, r);
      const Cell& e = expected.At(c, r);
      if (a == e) continue;
      if (++total > 10) continue;
      ++shown;
      out << "(" << c + 1 << "," << r + 1 << "): got '" << Cp437ToUtf8(a.ch) << "' 0x" << std::hex
          << int(a.attr) << ", want '" << Cp437ToUtf8(e.ch) << "' 0x" << int(e.attr) << std::dec
          << "\n";
    }
  if (total > shown) out << "... " << total << " cells differ\n";
  return out.str();
}

// A 1-based screen row of a grid as UTF-8 text.
inline std::string RowText(const ScreenGrid& g, int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s += Cp437ToUtf8(g.At(c, row - 1).ch);
  return s;
}

// Cells of a row from a 1-based column on, as UTF-8 text.
inline std::string CellText(const ScreenGrid& g, int column, int row, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += Cp437ToUtf8(g.At(column - 1 + i, row - 1).ch);
  return s;
}

// A help file in which page k (from 0 to pages - 1) is the single line "Help page k".
inline std::string HelpFileBytes(int pages) {
  std::string bytes;
  auto record = [&](const std::string& text) {
    uint8_t r[kHelpRecordSize];
    MakeHelpRecord(text, r);
    bytes.append(reinterpret_cast<const char*>(r), kHelpRecordSize);
  };
  record("never shown");
  for (int k = 0; k < pages; ++k) {
    record("Help page " + std::to_string(k));
    record("qq");
  }
  return bytes;
}

}  // namespace vemko::test
