#include "terminal/terminal_presenter.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/error_line.h"
#include "platform/output.h"
#include "platform/port.h"
#include "platform/signals.h"

namespace vemko {

namespace {

volatile sig_atomic_t resized = 0;

extern "C" void OnWinch(int) {
  resized = 1;
}

// Colour pairs are fixed, one per foreground and background; the pair of light grey on black is
// pair 0 (assume_default_colors), so that 8 colours fit the 64 pairs such terminals offer.
short PairFor(const TermStyle& s, int colors) {
  return static_cast<short>((s.fg ^ 7) * colors + s.bg);
}

}  // namespace

TermStyle StyleForAttribute(uint8_t attr, ColorDepth depth) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  bool brightBg = (attr & 0x80) != 0;
  switch (depth) {
    case ColorDepth::Sixteen:
      return TermStyle{CgaToAnsi(fg & 7) | (fg & 8), CgaToAnsi(bg) | (brightBg ? 8 : 0), false,
                       false};
    case ColorDepth::Eight:
      return TermStyle{CgaToAnsi(fg & 7), CgaToAnsi(bg), (fg & 8) != 0, false};
    case ColorDepth::Mono:
      break;
  }
  return TermStyle{-1, -1, (fg & 8) != 0, bg == 7};
}

char32_t GlyphFor(uint8_t ch, bool utf8) {
  return utf8 ? kCp437ToUnicode[ch] : static_cast<char32_t>(Cp437ToAscii(ch));
}

std::vector<std::string> TooSmallNotice(int cols, int rows) {
  return {"Vemko needs a terminal of at least 80x25 (this one is " + std::to_string(cols) + "x" +
              std::to_string(rows) + ")",
          "Enlarge the window: the program goes on by itself.", "Esc, q or Ctrl+C leaves it."};
}

TerminalPresenter::~TerminalPresenter() {
  Restore();
}

bool TerminalPresenter::Start(Error* err) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    return FailWith(err,
                    "vemko: the full-screen face needs a terminal on stdin and stdout; "
                    "for scripts use the batch face (vemko -P...; see vemko --help)");
  }
  // Our own handler, installed before curses starts, keeps curses from installing its own: the
  // resize is then seen by every wait, not only inside a curses read.
  struct sigaction sa {};
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // file and port calls go on; ppoll and sleeps still wake
  // Cannot fail for SIGWINCH; were it to, curses' own handler would see a resize at key reads.
  sigaction(SIGWINCH, &sa, nullptr);

  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    return FailWith(err,
                    "vemko: TERM is not set; the full-screen face needs the terminal type (e.g. "
                    "TERM=xterm-256color)");
  }
  haveModes_ = ::tcgetattr(STDOUT_FILENO, &shellModes_) == 0;
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    return FailWith(err, std::string("vemko: cannot use the terminal type '") +
                             PrintableName(term) +
                             "' (set TERM to one the system knows, e.g. xterm-256color)");
  }
  set_term(screen_);
  // A terminal that cannot place the cursor cannot show the grid.
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    return FailWith(err,
                    std::string("vemko: the terminal type '") + PrintableName(term) +
                        "' cannot place the cursor; the full-screen face needs one that can (e.g. "
                        "TERM=xterm-256color)");
  }
  active_ = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  leaveok(stdscr, TRUE);
  KeepInterruptKey();
  curs_set(0);
  cursorShown_ = false;
  SetUpColors();
  resized = 0;
  tooSmall_ = LINES < kScreenRows || COLS < kScreenCols;
  werase(stdscr);
  shadowValid_ = false;
  CaptureOutput();
  return true;
}

void TerminalPresenter::CaptureOutput() {
  // From here curses writes to a memory file in the terminal's place, and what it wrote goes on
  // through the output queue, so that a refresh never waits for the terminal. The terminal modes
  // are then set on the terminal itself (curses would set them on the memory file).
  if (haveModes_) haveModes_ = ::tcgetattr(STDOUT_FILENO, &progModes_) == 0;
  int capture = ::memfd_create("vemko-screen", MFD_CLOEXEC);
  int tty = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (capture < 0 || tty < 0 || ::dup2(capture, STDOUT_FILENO) < 0) {
    if (capture >= 0) ::close(capture);
    if (tty >= 0) ::close(tty);
    return;
  }
  captureFd_ = capture;
  ttyFd_ = tty;
  SetOutputCapture(captureFd_, ttyFd_);
}

void TerminalPresenter::SetModes(const termios& modes) {
  if (haveModes_) ::tcsetattr(TerminalFd(), TCSANOW, &modes);
}

int TerminalPresenter::TerminalFd() const {
  return ttyFd_ >= 0 ? ttyFd_ : STDOUT_FILENO;
}

void TerminalPresenter::KeepInterruptKey() {
  // Raw mode, but Ctrl+C stays the terminal's interrupt: the signal ends the program even in a
  // wait that reads no keys. The other signal keys stay off, so that nothing suspends or dumps
  // the program in the middle of programming a chip.
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_lflag |= ISIG;
  t.c_cc[VINTR] = 3;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) def_prog_mode();
}

void TerminalPresenter::SetUpColors() {
  depth_ = ColorDepth::Mono;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 256) {
    depth_ = ColorDepth::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    depth_ = ColorDepth::Eight;
  } else {
    return;
  }
  int n = depth_ == ColorDepth::Sixteen ? 16 : 8;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int fg = 0; fg < n; ++fg) {
    for (int bg = 0; bg < n; ++bg) {
      short pair = PairFor(TermStyle{fg, bg, false, false}, n);
      if (pair != 0) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
    }
  }
}

bool TerminalPresenter::ResizePending() const {
  return resized != 0;
}

void TerminalPresenter::TakeResize() {
  resized = 0;
  winsize ws{};
  if (::ioctl(TerminalFd(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  tooSmall_ = LINES < kScreenRows || COLS < kScreenCols;
  // Repaint everything: curses forgets what the terminal shows, and so do we.
  werase(stdscr);
  clearok(curscr, TRUE);
  shadowValid_ = false;
}

void TerminalPresenter::PutCell(int col, int row, const Cell& cell) {
  TermStyle s = StyleForAttribute(cell.attr, depth_);
  attr_t a = A_NORMAL;
  if (s.bold) a |= A_BOLD;
  if (s.reverse) a |= A_REVERSE;
  short pair = 0;
  if (depth_ != ColorDepth::Mono) pair = PairFor(s, depth_ == ColorDepth::Sixteen ? 16 : 8);
  wchar_t text[2] = {static_cast<wchar_t>(GlyphFor(cell.ch, utf8_)), 0};
  cchar_t cc;
  setcchar(&cc, text, a, pair, nullptr);
  mvwadd_wchnstr(stdscr, row, col, &cc, 1);
}

void TerminalPresenter::DrawNotice() {
  werase(stdscr);
  int row = 0;
  for (const std::string& line : TooSmallNotice(COLS, LINES))
    if (row < LINES) mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
}

void TerminalPresenter::Present() {
  if (!active_) return;
  if (resized) TakeResize();
  lastPresentUs_ = MonotonicUs();
  if (tooSmall_) {
    DrawNotice();
    if (cursorShown_) {
      curs_set(0);
      cursorShown_ = false;
    }
    leaveok(stdscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    TakeCapturedOutput();
    return;
  }
  const ScreenGrid& g = Screen();
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = g.At(c, r);
      if (shadowValid_ && cell == shadow_[r][c]) continue;
      PutCell(c, r, cell);
      shadow_[r][c] = cell;
    }
  }
  shadowValid_ = true;
  // The cursor disappears before the update and appears after it, so that it never shows
  // where it does not belong.
  bool show = cursorCol_ > 0;
  if (!show && cursorShown_) {
    curs_set(0);
    cursorShown_ = false;
  }
  leaveok(stdscr, show ? FALSE : TRUE);
  if (show) wmove(stdscr, cursorRow_ - 1, cursorCol_ - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (show && !cursorShown_) {
    curs_set(1);
    cursorShown_ = true;
  }
  TakeCapturedOutput();
}

namespace {
// With the board powered, a refresh is drawn only once the one before it has gone out, so that
// output waiting for a terminal that takes nothing (Ctrl+S, a stalled connection) stays one
// refresh; curses knows what the terminal will show once it is written.
bool Stalled() {
  return BoardPowered() && OutputPending();
}
}  // namespace

void TerminalPresenter::PresentUnlessStalled() {
  if (active_ && !Stalled()) Present();
}

void TerminalPresenter::PresentIfDue() {
  if (!active_ || MonotonicUs() - lastPresentUs_ < kRefreshIntervalUs) return;
  if (!Stalled()) Present();
  if (typeAhead_) typeAhead_();
}

void TerminalPresenter::ShowCursorAt(int column, int row) {
  if (column < 1 || row < 1 || column > kScreenCols || row > kScreenRows) {
    cursorCol_ = cursorRow_ = 0;
  } else {
    cursorCol_ = column;
    cursorRow_ = row;
  }
}

int TerminalPresenter::ReadUnit(int timeoutMs) {
  if (!active_) return -1;
  // First what curses holds already (the rest of a sequence it did not know).
  wtimeout(stdscr, 0);
  int unit = wgetch(stdscr);
  if (unit != ERR) return unit;
  // Then wait on the terminal itself with the signals let through only inside the wait, so that
  // one arriving just before it still ends it at once.
  sigset_t block, old;
  sigemptyset(&block);
  AddEndingSignals(block);
  sigaddset(&block, SIGWINCH);
  // Neither mask call can fail: a valid how and sets of our own.
  sigprocmask(SIG_BLOCK, &block, &old);
  int ready = 0;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (PendingSignal() == 0 && !StopPending() && !resized) {
    timespec ts{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    ready = ::ppoll(&p, 1, timeoutMs < 0 ? nullptr : &ts, &old);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (ready <= 0) return -1;
  unit = wgetch(stdscr);
  if (unit != ERR) return unit;
  // The terminal is gone: end as a hang-up does.
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) RaiseInterrupt(SIGHUP);
  return -1;
}

void TerminalPresenter::Suspend() {
  if (!active_ || suspended_) return;
  suspended_ = true;
  curs_set(1);
  endwin();
  std::fflush(stdout);
  TakeCapturedOutput();
  DrainOutput();
  SetModes(shellModes_);
}

void TerminalPresenter::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  SetModes(progModes_);
  // The first update after endwin takes the terminal back; the size may have changed meanwhile,
  // and what it shows is anyone's guess: everything is drawn again.
  resized = 1;
  cursorShown_ = true;
  Present();
}

void TerminalPresenter::Restore() {
  if (!active_) return;
  active_ = false;
  curs_set(1);
  endwin();
  std::fflush(stdout);
  if (ttyFd_ >= 0) {
    SetOutputCapture(-1, -1);
    // The terminal's modes change only once what was drawn for the old ones has gone out; output
    // still waiting (a terminal that stands still at the end of a signal) keeps the terminal's
    // descriptor.
    bool written = DrainOutput();
    SetModes(shellModes_);
    ::dup2(ttyFd_, STDOUT_FILENO);
    if (written) ::close(ttyFd_);
    ::close(captureFd_);
    ttyFd_ = captureFd_ = -1;
  }
  signal(SIGWINCH, SIG_DFL);  // cannot fail for SIGWINCH, and the program is ending anyway
}

}  // namespace vemko
