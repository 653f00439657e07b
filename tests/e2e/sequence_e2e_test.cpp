// F5 in a pseudo-terminal: the programming sequence of the build's default settings (identify,
// erase, program, verify, with messages and the report) against the simulated board, with an
// image loaded from a file; the report on screen, and after Esc the main screen exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

using Cells = std::vector<std::pair<std::string, CellColors>>;

Cells AllCells(const PtySession& s) {
  Cells cells;
  for (int r = 1; r <= s.Rows(); ++r)
    for (int c = 1; c <= s.Cols(); ++c) cells.emplace_back(s.CellText(c, r), s.Colors(c, r));
  return cells;
}

TEST(SequenceE2E, F5ShowsTheReportAndEscGivesTheMainScreenBack) {
  ProgramDir d;
  std::string image(2048, '\0');
  for (size_t n = 0; n < image.size(); ++n) image[n] = static_cast<char>(n * 3 + 1);
  d.Write("a.bin", image);
  PtySession s(d, {"--port=sim", "--sim-state=chip.sim", "*a.bin"});
  ASSERT_TRUE(s.WaitForText(3, "a.bin")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();

  // A key without an action redraws the status line as every key leaves it.
  const CellColors drawn = s.Colors(1, 25);
  s.Send("a");
  ASSERT_TRUE(s.WaitFor([&] {
    for (int c = 1; c <= s.Cols(); ++c)
      if (s.Colors(c, 25) == drawn || !(s.Colors(c, 25) == s.Colors(1, 25))) return false;
    return true;
  })) << s.ScreenText();
  const Cells before = AllCells(s);
  const std::string beforeText = s.ScreenText();

  s.Send("\x1b[15~");  // F5
  for (const char* box : {"EEprom blank", "Programming finished", "Contents MATCH"}) {
    ASSERT_TRUE(s.WaitForText(12, std::string(" ") + box + " ")) << box << "\n" << s.ScreenText();
    s.Send("\r");
  }
  ASSERT_TRUE(s.WaitForText(5, " Programming report ")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(18, "Esc ∙ Back to program")) << s.ScreenText();
  EXPECT_NE(s.RowText(6).find(" Vemko V2.5"), std::string::npos) << s.ScreenText();
  EXPECT_NE(s.RowText(11).find(" MCU succesfully identified as:"), std::string::npos)
      << s.ScreenText();
  EXPECT_NE(s.RowText(12).find("   ■ AT89C2051"), std::string::npos) << s.ScreenText();

  s.Send("\x1b");
  ASSERT_TRUE(s.WaitFor([&] { return AllCells(s) == before; })) << "before:\n"
                                                                << beforeText << "\nnow:\n"
                                                                << s.ScreenText();

  // The chip holds the file, byte for byte.
  s.Send("\x1bx");
  ASSERT_TRUE(s.WaitForText(12, "Leave program [Y/N] ?")) << s.ScreenText();
  s.Send("y");
  EXPECT_EQ(s.WaitExit(), 0);
  std::string chip = d.Read("chip.sim");
  EXPECT_NE(chip.find("0000: 01 04 07 0A 0D 10 13 16 19 1C 1F 22 25 28 2B 2E"), std::string::npos)
      << chip.substr(0, 200);
  EXPECT_NE(chip.find("07F0: D1 D4 D7 DA DD E0 E3 E6 E9 EC EF F2 F5 F8 FB FE"), std::string::npos);
}

}  // namespace
}  // namespace vemko::test
