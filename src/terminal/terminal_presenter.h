// The full-screen face's terminal: the cell grid drawn through ncursesw at the terminal's
// top-left, only changed cells copied, and the terminal's input read unit by unit for the key
// decoder.
#pragma once
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/presenter.h"
#include "platform/screen.h"

struct screen;

namespace vemko {

// How long curses waits after an ESC for the rest of a key's sequence; a lone Esc is delivered
// this long after it is typed.
constexpr int kEscDelayMs = 25;

// How many colours the terminal shows the attributes with.
enum class ColorDepth { Mono, Eight, Sixteen };

// How one attribute is drawn: ANSI colour indices (-1: the terminal's own) and renditions.
struct TermStyle {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const TermStyle&) const = default;
};

// CGA order to ANSI order, bit 7 as a bright background; with 8 colours a bright foreground is
// bold and a bright background plain; without colours bright is bold and a light-grey
// background reverse.
TermStyle StyleForAttribute(uint8_t attr, ColorDepth depth);

// What the terminal shows for a CP437 byte: its Unicode glyph, or an ASCII stand-in. Never a
// control character.
char32_t GlyphFor(uint8_t ch, bool utf8);

// The notice of a terminal smaller than the grid, a line a row: what is needed, how to go on and
// how to leave.
std::vector<std::string> TooSmallNotice(int cols, int rows);

class TerminalPresenter : public Presenter {
 public:
  ~TerminalPresenter() override;

  // Takes over the terminal on stdin/stdout; false with error set when there is none to use.
  bool Start(Error* err);

  void Present() override;
  void PresentIfDue() override;
  void PresentUnlessStalled() override;
  void ShowCursorAt(int column, int row) override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;

  bool Utf8() const { return utf8_; }
  ColorDepth Depth() const { return depth_; }
  // The terminal is smaller than 80x25: the notice shows, keys are not delivered.
  bool TooSmall() const { return tooSmall_; }
  // The terminal changed size since it was last looked at.
  bool ResizePending() const;

  // One unit of input: a byte, or a curses key code. Waits at most timeoutMs (-1: unbounded);
  // -1 when nothing came, or a signal or a resize ended the wait.
  int ReadUnit(int timeoutMs);

  // Runs whenever presenting is due during a long operation, so that the keyboard can take in
  // what was typed meanwhile (Ctrl+C among it).
  void SetTypeAheadHook(std::function<void()> hook) { typeAhead_ = std::move(hook); }

 private:
  void TakeResize();
  void PutCell(int col, int row, const Cell& cell);
  void DrawNotice();
  void SetUpColors();
  void KeepInterruptKey();
  void CaptureOutput();
  void SetModes(const termios& modes);
  int TerminalFd() const;

  screen* screen_ = nullptr;
  bool active_ = false;
  bool suspended_ = false;
  bool utf8_ = true;
  ColorDepth depth_ = ColorDepth::Mono;
  bool tooSmall_ = false;
  bool shadowValid_ = false;
  Cell shadow_[kScreenRows][kScreenCols];
  int cursorCol_ = 0;  // 1-based; 0: hidden
  int cursorRow_ = 0;
  bool cursorShown_ = true;  // as the terminal has it
  uint64_t lastPresentUs_ = 0;
  // Behind the memory file that curses writes to: the terminal, and its modes as the shell had
  // them and as the face sets them.
  int ttyFd_ = -1;
  int captureFd_ = -1;
  bool haveModes_ = false;
  termios shellModes_{};
  termios progModes_{};
  std::function<void()> typeAhead_;
};

}  // namespace vemko
