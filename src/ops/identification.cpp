/*
 * Reads the chip's signature, turns its device code into a memory size and says what was found.
 * IdentifyMcu leaves its result in State: DetectedSize for this reading, McuSize once a chip is
 * recognised, ErrorFlag when none is. A signature it does not know goes through
 * ReadUnknownSignature, which words the same finding twice, at length for the line and shorter for
 * the box. IdentifyWithMark wraps this in screen updates that depend on McuSize before and after.
 */
#include "ops/identification.h"

#include <algorithm>
#include <string>

#include "image/hex_view.h"
#include "link/sequences.h"
#include "link/signature.h"
#include "ops/port_failure.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/port_trace.h"
#include "state/chip_record.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/message_box.h"
#include "ui/options_panel.h"
#include "ui/stderr_lines.h"
#include "ui/text.h"

namespace vemko {

namespace {

// The row comes from McuSize at the moment of the call, and the panel window stays selected
// afterwards, so the caller has to set its own again.
void DrawSizeMark(uint8_t ch) {
  SetOptionsPanelWindow();
  TextAttribute = ByDisplay(kPanelText);
  WriteMark(SizeRow(State.McuSize), ch);
}

std::string SignatureText(const uint8_t signature[4]) {
  std::string text = "signature";
  for (int i = 0; i < 4; ++i) text.append(" ").append(HexByte(signature[i]));
  return text;
}

}  // namespace

SignatureReading ReadUnknownSignature(const uint8_t signature[4]) {
  // All four bytes must agree: FF 51 FF FF, say, falls through to the maker and device wording.
  const bool allFf = std::all_of(signature, signature + 4, [](uint8_t b) { return b == 0xFF; });
  const bool allZero = std::all_of(signature, signature + 4, [](uint8_t b) { return b == 0; });
  std::string line, box;
  if (allFf) {
    line =
        "no chip answers (an empty socket, a chip not seated, the board unpowered or the cable "
        "unplugged all read this way)";
    box = "no chip answers (F1: what reads so)";
  } else if (allZero) {
    line = "the data line reads low throughout (board or cable)";
    box = "the data line reads low (board or cable)";
  } else {
    const std::string maker = HexByte(signature[0]), device = HexByte(signature[1]);
    line = std::string("not an AT89C1051/2051/4051 (maker code ")
               .append(maker)
               .append(", device code ")
               .append(device)
               .append(")");
    box = std::string("maker ")
              .append(maker)
              .append(", device ")
              .append(device)
              .append(": not an AT89Cx051");
  }
  SignatureReading reading;
  reading.line = SignatureText(signature).append(": ").append(line);
  reading.box = SignatureText(signature).append(": ").append(box);
  // SignatureText starts in lower case for the line; the box opens with a capital.
  reading.box[0] = 'S';
  return reading;
}

namespace {

// Several faults read alike, so the reading names them all and claims no cause.
void SayWhatTheSignatureMeans(const uint8_t signature[4]) {
  SignatureReading reading = ReadUnknownSignature(signature);
  Inform("identify", reading.line);
  if (State.Interactive && State.ShowMessages) MessageBox(reading.box);
}

}  // namespace

void IdentifyMcu(uint16_t base) {
  PortSequence named("IdentifyMcu");
  uint8_t signature[4];
  ReadSignature(base, signature);

  // Only the device code at signature address 1 decides.
  switch (signature[1]) {
    case 0x11:
      State.DetectedSize = 1024;
      break;
    case 0x21:
      State.DetectedSize = 2048;
      break;
    case 0x41:
      State.DetectedSize = 4096;
      break;
    default:
      State.DetectedSize = 0;
  }
  // A port that is not connected reads a signature of its own making: no chip was identified.
  if (PortFailed()) {
    // The switch may have matched a made-up code. Leaving here also keeps that signature out of
    // NoteSignature.
    State.DetectedSize = 0;
    return;
  }
  NoteSignature(signature);
  if (State.DetectedSize == 0) {
    State.HelpTopic = topic::NotIdentified;
    if (State.ShowMessages) MessageBox(Cp("! Neidentifikovan MCU !"));
    SayWhatTheSignatureMeans(signature);
    State.ErrorFlag = 1;
  } else {
    // An unrecognised chip does not get here, so the former McuSize stays in force. For the name,
    // 4096 / 1024 = 4 gives AT89C4051.
    State.McuSize = State.DetectedSize;
    Inform("identify", SignatureText(signature) + ": AT89C" + std::to_string(State.McuSize / 1024) +
                           "051, " + std::to_string(State.McuSize) + " bytes");
  }
}

void IdentifyWithMark() {
  // Cleared before the reading, because IdentifyMcu may change McuSize: going from 1024 to 4096, a
  // later call would blank the new row and leave the old mark standing.
  DrawSizeMark(' ');
  PowerUp(State.PortBase);
  IdentifyMcu(State.PortBase);
  DrawSizeMark(kCheckMark);
  SetWholeScreenWindow();
  DrawMainHexView(State.ViewOffset);
}

}  // namespace vemko
