// Helpers for the chip-operation tests (header only; the link tests use them too): the board's
// accesses recorded, the two faces, and a keyboard that notes the screen at every key read.
#pragma once
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/port.h"
#include "platform/screen.h"
#include "recording_port.h"
#include "sim_fixture.h"
#include "state/state.h"

namespace vemko::test {

// Writes of reg that raise bit from 0 to 1.
inline int RisingEdges(const std::vector<PortAccess>& log, PortReg reg, int bit) {
  int n = 0;
  int last = -1;
  for (const PortAccess& a : log) {
    if (a.reg != reg) continue;
    int level = (a.value >> bit) & 1;
    if (a.write && last == 0 && level == 1) ++n;
    last = level;
  }
  return n;
}

// RST rising from low to logic high: the edge every PowerUp gives.
inline int RstEdges(const std::vector<PortAccess>& log) {
  int n = 0;
  int last = -1;
  for (const PortAccess& a : log) {
    if (a.reg != PortReg::Control || !a.write) continue;
    int pair = a.value & 3;
    if (last == 0 && pair == 2) ++n;
    last = pair;
  }
  return n;
}

// Passes scripted keys on, and keeps the screen as it stood at each key read.
class ScreenAtKeys : public KeySource {
 public:
  explicit ScreenAtKeys(KeySource& keys) : keys_(keys) {}
  KeyEvent Read() override {
    std::vector<std::string> rows;
    for (int r = 1; r <= kScreenRows; ++r) rows.push_back(RawRow(r));
    screens.push_back(rows);
    return keys_.Read();
  }
  // A screen row's characters (code page 437, never-written cells as blanks).
  static std::string RawRow(int row) {
    std::string s;
    for (int c = 0; c < kScreenCols; ++c) {
      uint8_t ch = Screen().At(c, row - 1).ch;
      s += static_cast<char>(ch ? ch : ' ');
    }
    return s;
  }
  static std::string RowText(int row) { return Cp437StringToUtf8(RawRow(row)); }
  // The text line of a message box (screen row 12), trimmed, as UTF-8.
  static std::string BoxText(const std::vector<std::string>& rows) {
    const std::string& r = rows[11];
    size_t a = r.find_first_not_of(' ');
    size_t b = r.find_last_not_of(' ');
    return a == std::string::npos ? "" : Cp437StringToUtf8(r.substr(a, b - a + 1));
  }
  std::vector<std::vector<std::string>> screens;

 private:
  KeySource& keys_;
};

// The board under test with every access recorded.
class OpsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    UsePort(&recorder, 0x378);
    State.PortBase = 0x378;
    State.McuSize = 2048;
    State.ShowMessages = 1;
    State.ColorDisplay = 1;
    BatchFace();
  }
  void BatchFace() {
    State.Interactive = 0;
    SetConsoleMode(ConsoleMode::Stream);
  }
  void MainFace() {
    UseFullScreenFace();
    SetKeySource(&spy);
  }
  // The messages boxes shown, in order.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& s : spy.screens) texts.push_back(ScreenAtKeys::BoxText(s));
    return texts;
  }
  using SimTest::FillChip;
  void FillChip(const std::string& bytes, uint16_t at = 0) {
    SimTest::FillChip(std::vector<uint8_t>(bytes.begin(), bytes.end()), at);
  }
  const std::vector<PortAccess>& Accesses() const { return recorder.log; }
  std::vector<SimOpKind> OpKinds() const {
    std::vector<SimOpKind> kinds;
    for (const SimOp& op : board.Log().ops) kinds.push_back(op.kind);
    return kinds;
  }
  int Count(SimOpKind k) const { return board.Log().Count(k); }

  RecordingPort recorder{board};
  ScreenAtKeys spy{keys};
};

}  // namespace vemko::test
