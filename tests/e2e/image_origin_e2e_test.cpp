// What the image holds before W, from a shell: --fill, the bytes an earlier load left, an image
// nothing was put into, text under an Intel HEX name.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kNothingLoaded =
    "vemko: warning: W with no image loaded: the chip gets 2048 bytes of 00\n";

TEST(ImageOriginE2E, WritingAnImageNothingWasPutIntoWarnsFirst) {
  const struct {
    std::vector<std::string> words;
    bool warns;
  } cases[] = {
      {{"-PIEW"}, true},
      {{"-PRW"}, false},  // copying a chip read: a real use
      {{"*Blinky.bin", "-PLIEW"}, false},
      {{"*empty.bin", "-PLW"}, false},  // an empty file is still a load
  };
  for (const auto& c : cases) {
    ProgramDir d;
    d.Write("Blinky.bin", TestData("Blinky.bin"));
    d.Write("empty.bin", "");
    std::vector<std::string> args = {"--port=sim", "--quiet", "--sim-fault=slow:1"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    RunResult r = RunVemko(d.Exe(), args, d.path());
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Has(r.err, kNothingLoaded), c.warns) << r.err;
    // Standard output is what it always was.
    EXPECT_FALSE(Has(r.out, "vemko:")) << r.out;
  }
}

// Said before the chip's first change, the E, on one terminal with the console's lines.
TEST(ImageOriginE2E, TheWarningComesBeforeTheErase) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--quiet", "--sim-fault=slow:1", "-PIEW"});
  ASSERT_EQ(s.WaitExit(), 0) << s.ScreenText();
  const std::string screen = s.ScreenText();
  const size_t warning = screen.find("vemko: warning: W with no image loaded");
  ASSERT_NE(warning, std::string::npos) << screen;
  EXPECT_LT(warning, screen.find("Deleting all data from MCU")) << screen;
}

// *Counters.bin -PL *Blinky.bin -PLW programs Blinky and the rest of Counters: said, and
// --fill makes it Blinky alone.
TEST(ImageOriginE2E, FillClearsWhatAnEarlierLoadLeft) {
  const std::string counters = TestData("Counters.bin"), blinky = TestData("Blinky.bin");
  for (const char* fill : {"", "--fill=ff", "--fill=00"}) {
    SCOPED_TRACE(fill);
    ProgramDir d;
    d.Write("Counters.bin", counters);
    d.Write("Blinky.bin", blinky);
    std::vector<std::string> args = {"--port=sim",    "--quiet",   "--sim-fault=slow:1",
                                     "*Counters.bin", "-PL",       "*Blinky.bin",
                                     "-PLIEW",        "+chip.bin", "-PRS"};
    if (*fill) args.insert(args.begin(), fill);
    RunResult r = RunVemko(d.Exe(), args, d.path());
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string chip = d.Read("chip.bin");
    ASSERT_EQ(chip.size(), 2048u);
    EXPECT_EQ(chip.substr(0, blinky.size()), blinky);
    const bool warned =
        Has(r.err,
            "vemko: warning: L: 0x009B-0x02AD still hold what an earlier load or read left "
            "(--fill clears them)\n");
    if (!*fill) {
      EXPECT_TRUE(warned) << r.err;
      EXPECT_EQ(chip.substr(155, counters.size() - 155), counters.substr(155));
    } else {
      EXPECT_FALSE(warned) << r.err;
      const char byte = std::string(fill) == "--fill=ff" ? '\xFF' : '\0';
      EXPECT_EQ(chip.substr(155), std::string(2048 - 155, byte));
    }
  }
}

// A serialized unit read back and flashed again: R puts its old number in the serial place, which
// stays free for the next number, and the batch face says the old one is overwritten.
TEST(ImageOriginE2E, ASerializedUnitReadBackTakesANewNumber) {
  ProgramDir d;
  d.Write("Blinky.bin", TestData("Blinky.bin"));
  d.Write("serial.txt", "1000\n");
  const std::vector<std::string> common = {"--port=sim",         "--quiet",
                                           "--sim-fault=slow:1", "--sim-state=chip.sim",
                                           "--serial=0x7FC,4",   "--serial-file=serial.txt",
                                           "*Blinky.bin"};
  std::vector<std::string> first = common;
  first.push_back("-PLIEWV");
  RunResult r1 = RunVemko(d.Exe(), first, d.path());
  ASSERT_EQ(r1.code, 0) << r1.err;
  std::vector<std::string> again = common;
  again.insert(again.end(), {"+old.bin", "-PRSLIEWV", "+new.bin", "-PRS"});
  RunResult r2 = RunVemko(d.Exe(), again, d.path());
  EXPECT_EQ(r2.code, 0) << r2.err;
  EXPECT_TRUE(Has(r2.err,
                  "vemko: warning: the serial number's place 0x07FC-0x07FF holds what R read from "
                  "the chip: its old serial number is overwritten\n"))
      << r2.err;
  EXPECT_EQ(d.Read("old.bin").substr(0x7FC), std::string("\xE8\x03\0\0", 4));  // 1000
  EXPECT_EQ(d.Read("new.bin").substr(0x7FC), std::string("\xE9\x03\0\0", 4));  // 1001
  EXPECT_EQ(d.Read("serial.txt"), "1002\n");
}

// Blinky.ihx saved as UTF-16, as PowerShell does: refused, nothing programmed, exit 1.
TEST(ImageOriginE2E, TextThatIsNotIntelHexIsNeverProgrammed) {
  ProgramDir d;
  std::string utf16 = "\xFF\xFE";
  for (char c : TestData("Blinky.ihx")) utf16 += {c, '\0'};
  d.Write("Blinky.hex", utf16);
  RunResult r =
      RunVemko(d.Exe(), {"--port=sim", "--sim-state=chip.sim", "*Blinky.hex", "-PLIEWV"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.err, "vemko: error: Blinky.hex: UTF-16 text: save it as ASCII\n")) << r.err;
  EXPECT_FALSE(Has(r.out, "Programming")) << r.out;
  RunResult raw = RunVemko(
      d.Exe(), {"--port=sim", "--quiet", "--load-format=raw", "*Blinky.hex", "-PL"}, d.path());
  EXPECT_EQ(raw.code, 0) << "asked for raw bytes, it loads them";
  EXPECT_EQ(raw.err, "");
}

}  // namespace
}  // namespace vemko::test
