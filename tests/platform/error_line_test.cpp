/*
 * Checks what may reach the terminal through stderr. Escaping and the colour decision are tested
 * as functions of their arguments, so those cases need no terminal or environment. The last test
 * joins both: it sets the colour choice, which outlives each call, and compares the exact bytes
 * captured from stderr.
 */
#include "platform/error_line.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace vemko {
namespace {

TEST(ErrorLine, ControlsAndBrokenUtf8AreEscapedTextStays) {
  // The inputs are std::string so that the NUL case, built with its length 3, keeps the b after
  // the NUL. A hex escape takes every hex digit that follows, so the 2 of "2J" stands in a literal
  // of its own. C2 9B decodes to U+009B, a control, and both bytes are escaped; C2 A0 is U+00A0
  // and stays.
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"plain text", "vemko: error 2: cannot open 'a.bin'", "vemko: error 2: cannot open 'a.bin'"},
      {"line breaks of a message of several lines", "one\ntwo", "one\ntwo"},
      {"ESC of a colour sequence", "a\x1b[31mb", "a\\x1B[31mb"},
      {"BEL, CR, TAB and DEL", "\x07\r\t\x7f", "\\x07\\x0D\\x09\\x7F"},
      {"UTF-8 letters and symbols", "\xc3\xa9\xe2\x96\x91\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x96\x91\xf0\x9f\x98\x80"},
      {"C1 CSI as UTF-8",
       "\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},
      {"no-break space, the first after C1", "\xc2\xa0", "\xc2\xa0"},
      {"C1 CSI as a lone byte",
       "\x9b"
       "2J",
       "\\x9B2J"},
      {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"a sequence cut short at the end", "x\xe2\x96", "x\\xE2\\x96"},
      {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.what;
}

// Inside a name a line break is escaped too, so that one message cannot pose as two.
TEST(ErrorLine, ANameShowsItsLineBreaks) {
  EXPECT_EQ(PrintableName("a\nvemko: done\x1b.bin"), "a\\x0Avemko: done\\x1B.bin");
  // The second pass leaves the backslash of \x0A alone, so a name already escaped can be put into
  // a message without being escaped twice.
  EXPECT_EQ(PrintableText("line one\n" + PrintableName("x\ny")), "line one\nx\\x0Ay");
}

TEST(ErrorLine, ColorsWhereTheUserWantsThem) {
  using C = ColorChoice;
  // A null noColor or term stands for an unset variable; an unset TERM does not turn colours off,
  // "dumb" does.
  const struct {
    C choice;
    bool terminal;
    const char* noColor;
    const char* term;
    bool wanted;
  } cases[] = {
      {C::Auto, true, nullptr, "xterm", true},
      {C::Auto, true, "", "xterm", true},  // NO_COLOR set but empty counts as unset
      {C::Auto, true, nullptr, nullptr, true},
      {C::Auto, false, nullptr, "xterm", false},  // a pipe or a file
      {C::Auto, true, "1", "xterm", false},
      {C::Auto, true, nullptr, "dumb", false},
      {C::Always, false, "1", "dumb", true},  // asked for by name: wins over the environment
      {C::Never, true, nullptr, "xterm", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColorsWanted(c.choice, c.terminal, c.noColor, c.term), c.wanted)
        << static_cast<int>(c.choice) << c.terminal << (c.noColor ? c.noColor : "-")
        << (c.term ? c.term : "-");
}

TEST(ErrorLine, AColouredLineEndsInTheTerminalsOwnColours) {
  // The bell is rung inside the capture, so every expected text ends in \a, with colours or
  // without.
  const auto printed = [](ColorChoice choice, LineColor color) {
    SetStderrColors(choice);
    testing::internal::CaptureStderr();
    PrintErrorLine("vemko: chip 1: passed\x1b", color);
    RingBell();
    return test::CapturedStderr();
  };
  // The ESC in the message comes out as the four characters \x1B; only the colour's own sequences
  // stay raw, and the reset comes before the line break.
  EXPECT_EQ(printed(ColorChoice::Always, LineColor::Green),
            "\x1b[32mvemko: chip 1: passed\\x1B\x1b[0m\n\a");
  EXPECT_EQ(printed(ColorChoice::Always, LineColor::Red),
            "\x1b[31mvemko: chip 1: passed\\x1B\x1b[0m\n\a");
  EXPECT_EQ(printed(ColorChoice::Always, LineColor::Plain), "vemko: chip 1: passed\\x1B\n\a");
  EXPECT_EQ(printed(ColorChoice::Never, LineColor::Green), "vemko: chip 1: passed\\x1B\n\a");
  // Auto looks at stderr as the line is written: here a file.
  EXPECT_EQ(printed(ColorChoice::Auto, LineColor::Red), "vemko: chip 1: passed\\x1B\n\a");
  // Later tests in the same process would otherwise inherit the last choice set here.
  SetStderrColors(ColorChoice::Auto);
}

}  // namespace
}  // namespace vemko
