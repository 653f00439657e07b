/*
 * Runs IdentifyMcu on the simulated board with three chip types and with an empty socket, and
 * checks what it leaves in State, what each face shows and which port signals it drives. The
 * fixture starts in the batch face, so a test that expects boxes calls MainFace first.
 * ReadUnknownSignature is tested without the board, from literal bytes; its line and box texts for
 * FF FF FF FF are the ones the two faces show for an empty socket.
 */
#include "ops/identification.h"

#include <gtest/gtest.h>

#include "ops_support.h"
#include "ui/message_box.h"

namespace vemko::test {
namespace {

class IdentifyTest : public OpsTest {};

TEST_F(IdentifyTest, EachDeviceCodeSetsTheSize) {
  const struct {
    const char* chip;
    uint16_t size;
  } cases[] = {{"1051", 1024}, {"2051", 2048}, {"4051", 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    UseChip(c.chip);
    // Start from a size other than the expected one (4096 before the 1051, 1024 before the
    // others), so the check passes only if IdentifyMcu really sets it.
    State.McuSize = c.size == 1024 ? 4096 : 1024;
    State.HelpTopic = 3;
    State.ErrorFlag = 0;
    IdentifyMcu(0x378);
    EXPECT_EQ(State.DetectedSize, c.size);
    EXPECT_EQ(State.McuSize, c.size);
    EXPECT_EQ(State.ErrorFlag, 0);
    EXPECT_EQ(State.HelpTopic, 3);
  }
  EXPECT_EQ(out.text, "");
}

TEST_F(IdentifyTest, EmptySocketFailsWithOrWithoutTheMessage) {
  UseChip("none");
  // Turning messages off removes only the text: the error flag, the help topic and the zero
  // DetectedSize stay the same, and McuSize keeps its earlier 4096 either way.
  for (uint8_t show : {1, 0}) {
    SCOPED_TRACE(show);
    out.text.clear();
    State.ShowMessages = show;
    State.McuSize = 4096;
    State.DetectedSize = 4096;
    State.ErrorFlag = 0;
    State.HelpTopic = 0;
    IdentifyMcu(0x378);
    EXPECT_EQ(State.DetectedSize, 0);
    EXPECT_EQ(State.McuSize, 4096);
    EXPECT_EQ(State.HelpTopic, 5);
    EXPECT_EQ(State.ErrorFlag, 1);
    EXPECT_EQ(out.text, show ? "! Neidentifikovan MCU !\n" : "");
  }
}

TEST_F(IdentifyTest, FailureOnTheMainScreenShowsABox) {
  UseChip("none");
  MainFace();
  // One Enter for each of the two boxes; the spy copies the screen at each key read, which is
  // where Boxes gets its texts.
  keys.Char(13).Char(13);
  testing::internal::CaptureStderr();
  IdentifyMcu(0x378);
  EXPECT_EQ(CapturedStderr(), "") << "the full-screen face owns the terminal";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "! Neidentifikovan MCU !",
                         "Signature FF FF FF FF: no chip answers (F1: what reads so)"}));
  EXPECT_EQ(State.HelpTopic, topic::NotIdentified);
  EXPECT_EQ(State.ErrorFlag, 1);
}

// The batch face says the bytes as read and what they mean, after the box's text.
TEST_F(IdentifyTest, TheBatchFaceSaysWhatItRead) {
  const struct {
    const char* chip;
    const char* line;
  } cases[] = {
      {"1051", "vemko: identify: signature 1E 11 FF FF: AT89C1051, 1024 bytes\n"},
      {"2051", "vemko: identify: signature 1E 21 FF FF: AT89C2051, 2048 bytes\n"},
      {"4051", "vemko: identify: signature 1E 41 FF FF: AT89C4051, 4096 bytes\n"},
      {"none",
       "vemko: identify: signature FF FF FF FF: no chip answers (an empty socket, a chip not "
       "seated, the board unpowered or the cable unplugged all read this way)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    UseChip(c.chip);
    // The previous pass left Quiet at 1, so it must be cleared again before each chip.
    State.Quiet = 0;
    testing::internal::CaptureStderr();
    IdentifyMcu(0x378);
    EXPECT_EQ(CapturedStderr(), c.line);
    State.Quiet = 1;
    testing::internal::CaptureStderr();
    IdentifyMcu(0x378);
    EXPECT_EQ(CapturedStderr(), "") << "an information line";
  }
}

// Bytes that no chip of the family gives are read for what they can mean, and no further.
TEST(SignatureReading, NamesWhatTheBytesCanMean) {
  const struct {
    uint8_t bytes[4];
    const char *line, *box;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF},
       "signature FF FF FF FF: no chip answers (an empty socket, a chip not seated, the board "
       "unpowered or the cable unplugged all read this way)",
       "Signature FF FF FF FF: no chip answers (F1: what reads so)"},
      {{0, 0, 0, 0},
       "signature 00 00 00 00: the data line reads low throughout (board or cable)",
       "Signature 00 00 00 00: the data line reads low (board or cable)"},
      {{0x1E, 0x52, 0xFF, 0xFF},
       "signature 1E 52 FF FF: not an AT89C1051/2051/4051 (maker code 1E, device code 52)",
       "Signature 1E 52 FF FF: maker 1E, device 52: not an AT89Cx051"},
      {{0x00, 0xFF, 0x00, 0xFF},
       "signature 00 FF 00 FF: not an AT89C1051/2051/4051 (maker code 00, device code FF)",
       "Signature 00 FF 00 FF: maker 00, device FF: not an AT89Cx051"},
  };
  // Four bytes all FF or all 00 have readings of their own; a mixture such as 00 FF 00 FF is
  // reported by its first two bytes as maker and device.
  for (const auto& c : cases) {
    SignatureReading r = ReadUnknownSignature(c.bytes);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.box, c.box);
    EXPECT_LE(r.box.size(), kMaxBoxText) << "the box shows it whole";
  }
}

TEST_F(IdentifyTest, FourBytesShiftedAndFourCounterStepsLeavingTheBoardIdle) {
  for (const char* chip : {"2051", "none"}) {
    SCOPED_TRACE(chip);
    UseChip(chip);
    // Drop what earlier accesses recorded, so the edge counts cover this call alone.
    recorder.log.clear();
    IdentifyMcu(0x378);
    EXPECT_EQ(RisingEdges(Accesses(), PortReg::Data, 6), 4);   // load pulses
    // Four signature bytes of eight bits each give 4 * 8 = 32 clocks. The empty socket must give
    // the same counts, so a first byte of FF does not end the reading early.
    EXPECT_EQ(RisingEdges(Accesses(), PortReg::Data, 7), 32);  // shift clocks
    EXPECT_EQ(RisingEdges(Accesses(), PortReg::Data, 2), 4);   // XTAL1: address counter
    // The RST pair (control bits 0 and 1) and XTAL1 (data bit 2) must end low, also when
    // identification fails.
    EXPECT_EQ(board.ControlRegister() & 3, 0);
    EXPECT_EQ(board.DataRegister() & 0x04, 0);
  }
  EXPECT_TRUE(board.Log().ops.empty());
}

}  // namespace
}  // namespace vemko::test
