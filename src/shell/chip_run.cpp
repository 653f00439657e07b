/*
 * Keeps the books for one chip while its batch letters run. BeginChip clears what belonged to the
 * chip before; RunChipLetter then takes the letters one by one, giving the serial number ahead of
 * the first letter that changes the chip, running the step it was handed, and checking the image
 * after an L. A failure goes into TheChipRecord with its letter and a reason. The state is
 * file-wide, so only one chip can be in work at a time.
 */
#include "shell/chip_run.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "image/checksum.h"
#include "link/sequences.h"
#include "platform/error_line.h"
#include "platform/port.h"
#include "state/chip_record.h"
#include "state/serial_file.h"
#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

SerialSource serialSource;
bool keepImageSame = false;
bool firstChip = true;
bool beyondTheChip = false;
// Counts this chip's successful L letters, so that the second L of a later chip is compared with
// firstLoads[1], not with the first image.
size_t loadsThisChip = 0;
bool serialTaken = false;
bool imageChanged = false;
std::vector<uint8_t> serialBytes;

// The images the first chip's L letters loaded, in order.
struct LoadedImage {
  uint16_t length;
  std::vector<uint8_t> bytes;
};
std::vector<LoadedImage> firstLoads;

LoadedImage CurrentImage() {
  // Bytes past ImageLength are left out, so leftovers there cannot make two equal loads look
  // different.
  return {State.ImageLength,
          std::vector<uint8_t>(State.Image.begin(), State.Image.begin() + State.ImageLength)};
}

// A message's words without the program's name before them, for the chip's reason.
std::string Unprefixed(const std::string& line) {
  // With 0 as the start position rfind can match only at the front; 7 is the length of the prefix
  // with its space.
  return line.rfind("vemko: ", 0) == 0 ? line.substr(7) : line;
}

// A file error's line is whole already; a refusal becomes one.
void SayError(const std::string& why) {
  PrintErrorLine(why.rfind("vemko: ", 0) == 0 ? why : "vemko: error: " + why);
}

std::string PlaceText(const SerialPlace& p) {
  char text[40];
  // The end is inclusive: 4 bytes at 0x07F8 read as 0x07F8-0x07FB.
  std::snprintf(text, sizeof text, "0x%04X-0x%04X (%s)", p.address, p.address + p.length - 1,
                SerialFormatName(p.format));
  return text;
}

// The serial number goes in after L and before the chip changes; a place the image does not
// leave free, or a file that gives no number, is no fault of the chip and ends the run.
bool GiveSerialNumber(char letter) {
  const SerialPlace& place = serialSource.place;
  // The place is checked before a number is asked for, so a refused place uses none up.
  std::string why = SerialPlaceRefusal(place);
  SerialTaken taken;
  if (why.empty()) {
    taken = TakeSerialNumber(serialSource.file, serialSource.step, [](uint64_t n) {
      const SerialPlace& at = serialSource.place;
      std::vector<uint8_t> bytes;
      if (EncodeSerial(n, at, bytes)) return std::string();
      return "the serial number " + std::to_string(n) + " does not fit " +
             std::to_string(at.length) + " bytes as " + SerialFormatName(at.format);
    });
    why = taken.why;
  }
  if (!why.empty()) {
    SayError(why);
    NoteFailureBeyondTheChip(letter, why);
    return false;
  }
  // Kept past this call: a later L overwrites the image, and AfterLoad then puts these same bytes
  // back.
  EncodeSerial(taken.number, place, serialBytes);
  PutSerial(place, serialBytes);
  serialTaken = true;
  TheChipRecord.serialGiven = true;
  TheChipRecord.serial = taken.number;
  Report("serial", std::to_string(taken.number) + " at " + PlaceText(place) + "; image " +
                       FormatChecksums(ImageChecksums()));
  return true;
}

// Called only after an L that succeeded. The comparison has to come before PutSerial: each chip
// carries its own number, so images compared afterwards would differ although the file is the
// same. A later chip with more loads than the first has nothing to match and fails.
bool AfterLoad() {
  const size_t index = loadsThisChip++;
  if (keepImageSame) {
    LoadedImage now = CurrentImage();
    if (firstChip) {
      firstLoads.push_back(now);
    } else if (index >= firstLoads.size() || firstLoads[index].length != now.length ||
               firstLoads[index].bytes != now.bytes) {
      PrintErrorLine("vemko: error: the image file changed during the run");
      State.ErrorFlag = 1;
      imageChanged = true;
      TheChipRecord.reason = "the image file changed during the run";
      return false;
    }
  }
  // A chip that has its number keeps it in every image loaded for it.
  if (serialTaken) {
    std::string why = SerialPlaceRefusal(serialSource.place);
    if (!why.empty()) {
      SayError(why);
      NoteFailureBeyondTheChip('L', why);
      return false;
    }
    PutSerial(serialSource.place, serialBytes);
  }
  return true;
}

}  // namespace

std::string FailureReason(char letter) {
  PortBackend* port = CurrentPort();
  // A lost port comes before the letter's own reason, since the step then says nothing about the
  // chip.
  if (port && !port->Connected()) return Unprefixed(port->Problem());
  char text[120];
  switch (letter) {
    case 'I':
      if (!TheChipRecord.signatureRead) return "chip not identified";
      std::snprintf(text, sizeof text, "chip not identified: signature %02X %02X %02X %02X",
                    TheChipRecord.signature[0], TheChipRecord.signature[1],
                    TheChipRecord.signature[2], TheChipRecord.signature[3]);
      return text;
    case 'E':
      return "not blank after the erase";
    case 'B':
      return "not blank";
    case 'W':
      if (State.ImageLength > State.McuSize) return "the image is larger than the chip";
      return "the chip did not report ready after a byte";
    case 'V':
      if (!TheChipRecord.verifyDiffered) return "verify failed";
      std::snprintf(text, sizeof text, "first difference at 0x%04X: image %02X, chip %02X",
                    TheChipRecord.verifyAddress, TheChipRecord.verifyImageByte,
                    TheChipRecord.verifyChipByte);
      return text;
    case 'L':
      return State.ReadFileName == kNoFile ? "no image file named" : "the image was not loaded";
    case 'S':
      return "no file named to save to";
    default:
      return "the step failed";
  }
}

void SetSerialSource(const SerialSource& source) {
  serialSource = source;
}

void SetImageKeptSame(bool on) {
  keepImageSame = on;
  firstLoads.clear();
}

void BeginChip(bool firstOfRun) {
  BeginChipRecord();
  firstChip = firstOfRun;
  if (firstOfRun) firstLoads.clear();
  beyondTheChip = false;
  loadsThisChip = 0;
  serialTaken = false;
  imageChanged = false;
  serialBytes.clear();
}

bool ChangesTheChip(char letter) {
  return letter == 'E' || letter == 'W' || letter == 'X';
}

bool FailedBeyondTheChip() {
  return beyondTheChip;
}

void NoteFailureBeyondTheChip(char letter, const std::string& reason) {
  beyondTheChip = true;
  State.ErrorFlag = 1;
  // The first failure stays: a later note, for the log say, replaces neither the letter nor the
  // reason already there.
  if (!TheChipRecord.failedStep) TheChipRecord.failedStep = letter;
  if (TheChipRecord.reason.empty()) TheChipRecord.reason = Unprefixed(reason);
}

bool RunChipLetter(char letter, const std::function<bool()>& step) {
  // Letters outside this list go straight to the step and leave no mark in the record.
  const bool runs = std::string_view("IEWRVXSLB").find(letter) != std::string_view::npos;
  if (!runs) return step();
  TheChipRecord.steps += letter;
  // With -PLIEWV the number is given at E, after L has filled the image; W then finds serialTaken
  // set and takes no second one. This happens before the step runs, so an E that turns out to be
  // spared has its number too.
  if (serialSource.on && !serialTaken && ChangesTheChip(letter) && !GiveSerialNumber(letter))
    return false;
  bool ok = step();
  // Taken after a failed W as well; the maximum covers a chip that is written more than once.
  if (letter == 'W')
    TheChipRecord.progPulseMaxUs = std::max(TheChipRecord.progPulseMaxUs, WidestProgPulseUs());
  if (ok && letter == 'L') ok = AfterLoad();
  if (!ok) {
    TheChipRecord.failedStep = letter;
    if (TheChipRecord.reason.empty()) TheChipRecord.reason = FailureReason(letter);
    // The port, the image file: nothing another chip would do better.
    PortBackend* port = CurrentPort();
    if ((port && !port->Connected()) || (letter == 'L' && !imageChanged)) beyondTheChip = true;
  }
  return ok;
}

}  // namespace vemko
