// Key bytes of xterm, the Linux console and tmux through the real program: `vemko
// --test-screen` shows each key read as its BIOS codes and the shift-state byte. Every form is
// sent under several terminal descriptions, so that both the keys curses knows for the terminal
// and the raw sequences it passes on are covered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

constexpr int kKeyRow = 21;

struct KeyCase {
  const char* what;
  std::string bytes;
  const char* codes;   // as GetKey returns them: "13", or "0 59"
  bool shift = false;  // bits 0-1 of the shift state
};

const std::vector<KeyCase> kCases = {
    {"xterm F1", "\x1bOP", "0 59"},
    {"xterm F2", "\x1bOQ", "0 60"},
    {"xterm F3", "\x1bOR", "0 61"},
    {"xterm F4", "\x1bOS", "0 62"},
    {"xterm F5", "\x1b[15~", "0 63"},
    {"xterm F6", "\x1b[17~", "0 64"},
    {"xterm F7", "\x1b[18~", "0 65"},
    {"xterm F8", "\x1b[19~", "0 66"},
    {"xterm F9", "\x1b[20~", "0 67"},
    {"xterm F10", "\x1b[21~", "0 68"},
    {"linux F1", "\x1b[[A", "0 59"},
    {"linux F3", "\x1b[[C", "0 61"},
    {"linux F5", "\x1b[[E", "0 63"},
    {"rxvt F1", "\x1b[11~", "0 59"},
    {"rxvt F4", "\x1b[14~", "0 62"},
    {"Alt+1 for F1",
     "\x1b"
     "1",
     "0 59"},
    {"Alt+9 for F9",
     "\x1b"
     "9",
     "0 67"},
    {"Alt+0 for F10",
     "\x1b"
     "0",
     "0 68"},
    {"Up", "\x1b[A", "0 72"},
    {"application Up", "\x1bOA", "0 72"},
    {"Down", "\x1b[B", "0 80"},
    {"Left", "\x1bOD", "0 75"},
    {"Right", "\x1b[C", "0 77"},
    {"Shift+Up", "\x1b[1;2A", "0 72", true},
    {"Shift+Down", "\x1b[1;2B", "0 80", true},
    {"Up again without Shift", "\x1b[A", "0 72"},
    {"PgUp", "\x1b[5~", "0 73"},
    {"PgDn", "\x1b[6~", "0 81"},
    {"Shift+PgUp", "\x1b[5;2~", "0 73", true},
    {"Shift+PgDn", "\x1b[6;2~", "0 81", true},
    {"xterm Home", "\x1bOH", "0 71"},
    {"xterm End", "\x1b[F", "0 79"},
    {"linux and tmux Home", "\x1b[1~", "0 71"},
    {"linux and tmux End", "\x1b[4~", "0 79"},
    {"Ins", "\x1b[2~", "0 82"},
    {"Del", "\x1b[3~", "0 83"},
    {"Ins again", "\x1b[2~", "0 82"},
    {"Alt+X", "\x1bx", "0 45"},
    {"Alt+S", "\x1bs", "0 31"},
    {"Alt+C",
     "\x1b"
     "c",
     "0 46"},
    {"lone Esc", "\x1b", "27"},
    {"x after the lone Esc", "x", "120"},
    {"Enter", "\r", "13"},
    {"Tab", "\t", "9"},
    {"Backspace", "\x7f", "8"},
    {"Shift+Tab", "\x1b[Z", "0 15", true},
    {"UTF-8 e acute", "\xc3\xa9", "130"},
    {"UTF-8 light shade", "\xe2\x96\x91", "176"},
    {"unmappable euro sign ignored",
     "\xe2\x82\xac"
     "a",
     "97"},
};

std::string Hex(int v) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

void RunAllCases(const PtyOptions& options) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"}, options);
  ASSERT_TRUE(s.WaitForText(25, "Ctrl+T: text cursor")) << s.ScreenText();
  int count = 0;
  int insert = 0;  // bit 7 of the shift state, toggled by each Ins
  for (const KeyCase& c : kCases) {
    s.Send(c.bytes);
    if (std::string(c.codes) == "0 82") insert ^= 0x80;
    std::string want = "Key " + std::to_string(++count) + ": " + c.codes + "  shift " +
                       Hex(insert | (c.shift ? 0x03 : 0));
    ASSERT_TRUE(s.WaitForText(kKeyRow, want))
        << c.what << ": want \"" << want << "\", row is \"" << s.RowText(kKeyRow) << "\"";
  }
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitForText(kKeyRow, "Key " + std::to_string(++count) + ": 27"));
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(TerminalKeys, Xterm256Color) {
  RunAllCases(PtyOptions().Term("xterm-256color"));
}
TEST(TerminalKeys, LinuxConsole) {
  RunAllCases(PtyOptions().Term("linux"));
}
TEST(TerminalKeys, Tmux) {
  RunAllCases(PtyOptions().Term("tmux-256color"));
}

// Keys typed without UTF-8 arrive as Latin-1 bytes.
TEST(TerminalKeys, Latin1WithoutUtf8Locale) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"}, PtyOptions().Locale("C"));
  ASSERT_TRUE(s.WaitForText(25, "Ctrl+T: text cursor")) << s.ScreenText();
  s.Send("\xe9");
  EXPECT_TRUE(s.WaitForText(kKeyRow, "Key 1: 130  shift 00")) << s.RowText(kKeyRow);
}

}  // namespace
}  // namespace vemko::test
