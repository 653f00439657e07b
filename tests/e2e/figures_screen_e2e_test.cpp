// What the full-screen face adds about the image and the chip, in the built program in a
// pseudo-terminal on the simulated board: the figures box, the blank check alone, the marks of a
// failed verify and the reading of an unknown signature.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

const std::string kF6 = "\033[17~", kF8 = "\033[19~";
const std::string kAltB = "\033b", kAltI = "\033i", kAltX = "\033x";

void Leave(PtySession& s) {
  s.Send(kAltX);
  ASSERT_TRUE(s.WaitForScreenText("Leave program [Y/N] ?")) << s.ScreenText();
  s.Send("Y");
  EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
}

TEST(FiguresScreenE2E, FiguresBlankCheckAndTheMarksOfAFailedVerify) {
  ProgramDir d;
  d.Write("blinky.bin", TestData("Blinky.bin"));
  PtySession s(d, {"--port=sim", "*blinky.bin"});
  ASSERT_TRUE(s.WaitForText(25, "F1")) << s.ScreenText();

  s.Send(kAltI);
  ASSERT_TRUE(s.WaitForScreenText("crc32 38A8BEBB, sum16 446C")) << s.ScreenText();
  EXPECT_TRUE(s.WaitForScreenText("Image blinky.bin: 155 bytes")) << s.ScreenText();
  EXPECT_TRUE(s.WaitForScreenText("Chip: not read or verified in this run")) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return s.ScreenText().find("crc32") == std::string::npos; }))
      << s.ScreenText();

  // The blank chip reads blank, and nothing erased it.
  s.Send(kAltB);
  ASSERT_TRUE(s.WaitForScreenText("EEprom blank")) << s.ScreenText();
  s.Send("\r");

  // The blank chip differs from the image at byte 0 (02): after the verify it is marked red on
  // white instead of the hex view's dark grey, and stays so after the box is closed.
  const CellColors before = s.Colors(32, 4);
  EXPECT_EQ(s.CellText(32, 4) + s.CellText(33, 4), "02") << s.ScreenText();
  EXPECT_EQ(before.fg, 8) << ToString(before);
  s.Send(kF6);
  ASSERT_TRUE(s.WaitForScreenText("Verify error")) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return s.ScreenText().find("Verify error") == std::string::npos; }));
  const CellColors marked = s.Colors(32, 4);
  EXPECT_EQ(marked.fg, 1) << ToString(marked);
  EXPECT_EQ(marked.bg, 15) << ToString(marked);

  // The matching figures of the chip come only from a read or a verify that matched.
  s.Send(kAltI);
  ASSERT_TRUE(s.WaitForScreenText("Chip: not read or verified in this run")) << s.ScreenText();
  s.Send("\r");
  Leave(s);
}

TEST(FiguresScreenE2E, AnUnknownSignatureIsReadInASecondBox) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=none"});
  ASSERT_TRUE(s.WaitForText(25, "F1")) << s.ScreenText();
  s.Send(kF8);
  ASSERT_TRUE(s.WaitForScreenText("! Neidentifikovan MCU !")) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitForScreenText("Signature FF FF FF FF: no chip answers (F1: what reads so)"))
      << s.ScreenText();
  s.Send("\033OP");  // F1: the identification's page
  ASSERT_TRUE(s.WaitForScreenText("MCU NOT IDENTIFIED")) << s.ScreenText();
  for (int i = 0; i < 12; ++i) s.Send("\033[B");  // down to what the bytes can mean
  ASSERT_TRUE(s.WaitForScreenText("all FF: no chip answers")) << s.ScreenText();
  s.Send("\033");
  ASSERT_TRUE(s.WaitForScreenText("Signature FF FF FF FF")) << s.ScreenText();
  s.Send("\r");
  Leave(s);
}

// F3 lists the Intel HEX files beside the raw ones, and loads them as Intel HEX.
TEST(FiguresScreenE2E, TheFileDialogListsIntelHexFiles) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  PtySession s(d, {"--port=sim"});
  ASSERT_TRUE(s.WaitForText(25, "F1")) << s.ScreenText();
  s.Send("\033OR");  // F3
  ASSERT_TRUE(s.WaitForScreenText("blinky  .ihx")) << s.ScreenText();
  s.Send("\033[B\r");  // past ".." to the file
  ASSERT_TRUE(s.WaitForScreenText("File contents blinky.ihx")) << s.ScreenText();
  s.Send(kAltI);
  ASSERT_TRUE(s.WaitForScreenText("crc32 38A8BEBB, sum16 446C")) << s.ScreenText();
  s.Send("\r");
  Leave(s);
}

}  // namespace
}  // namespace vemko::test
