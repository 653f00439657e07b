// How attributes and characters reach the terminal: colours at each depth, glyphs that are
// never control characters, each one cell wide.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "terminal/terminal_presenter.h"

namespace vemko {
namespace {

TEST(TerminalStyle, AttributesAtEachDepth) {
  struct Case {
    uint8_t attr;
    ColorDepth depth;
    TermStyle want;
  };
  // The attribute's low four bits are the foreground and the high four the background, but the
  // terminal numbers colours with red and blue swapped, so bits 0 and 2 trade places: 0x4E has
  // foreground 14, wanted as 11, and background 4, wanted as 1. With eight colours a bright
  // foreground becomes bold, so 0x6C gives 1 with bold. Mono sets no colour, written as -1.
  const Case cases[] = {
      {0x07, ColorDepth::Sixteen, {7, 0, false, false}},
      {0x1F, ColorDepth::Sixteen, {15, 4, false, false}},   // white on blue
      {0x4E, ColorDepth::Sixteen, {11, 1, false, false}},   // yellow on red
      {0x30, ColorDepth::Sixteen, {0, 6, false, false}},    // black on cyan
      {0x9F, ColorDepth::Sixteen, {15, 12, false, false}},  // bit 7: bright blue, no blinking
      {0xE1, ColorDepth::Sixteen, {4, 11, false, false}},
      {0x1F, ColorDepth::Eight, {7, 4, true, false}},
      {0x9F, ColorDepth::Eight, {7, 4, true, false}},  // bright background plain
      {0x6C, ColorDepth::Eight, {1, 3, true, false}},
      {0x07, ColorDepth::Mono, {-1, -1, false, false}},
      {0x0F, ColorDepth::Mono, {-1, -1, true, false}},
      {0x70, ColorDepth::Mono, {-1, -1, false, true}},
      {0xF0, ColorDepth::Mono, {-1, -1, false, true}},
      {0x1F, ColorDepth::Mono, {-1, -1, true, false}},
  };
  for (const Case& c : cases) {
    TermStyle s = StyleForAttribute(c.attr, c.depth);
    // The conversion to int makes the attribute print as a number; a uint8_t would go to the
    // stream as a character.
    EXPECT_EQ(s, c.want) << "attribute " << int{c.attr} << " depth " << int(c.depth) << ": fg "
                         << s.fg << " bg " << s.bg << " bold " << s.bold << " rev " << s.reverse;
  }
}

TEST(TerminalStyle, GlyphsAreNeverControlCharacters) {
  // An int counter is needed here, because a uint8_t wraps from 255 to 0 and the loop would never
  // end.
  for (int ch = 0; ch < 256; ++ch) {
    for (bool utf8 : {true, false}) {
      char32_t g = GlyphFor(static_cast<uint8_t>(ch), utf8);
      EXPECT_TRUE(g >= 0x20 && g != 0x7F && !(g >= 0x80 && g < 0xA0)) << ch << " utf8 " << utf8;
      if (!utf8) {
        // Without UTF-8 only 0x20 to 0x7E may come out, which is plain printable ASCII.
        EXPECT_LT(g, 0x7Fu) << ch;
      }
    }
  }
  EXPECT_EQ(GlyphFor(0x00, true), U' ');
  EXPECT_EQ(GlyphFor(0x18, true), U'\u2191');
  EXPECT_EQ(GlyphFor(0x18, false), U'^');
}

TEST(TerminalStyle, EveryGlyphIsOneCellWide) {
  // wcwidth judges by the LC_CTYPE of the current locale, so the result must not depend on the
  // environment the test was started in.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  locale_t old = uselocale(utf8);
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(GlyphFor(static_cast<uint8_t>(ch), true))), 1) << ch;
  // The old locale goes back first, since a locale must not be freed while the thread still uses
  // it.
  uselocale(old);
  freelocale(utf8);
}

TEST(TerminalStyle, TooSmallNoticeNamesBothSizesAndTheWaysOn) {
  EXPECT_EQ(
      TooSmallNotice(70, 20),
      (std::vector<std::string>{"Vemko needs a terminal of at least 80x25 (this one is 70x20)",
                                "Enlarge the window: the program goes on by itself.",
                                "Esc, q or Ctrl+C leaves it."}));
}

}  // namespace
}  // namespace vemko
