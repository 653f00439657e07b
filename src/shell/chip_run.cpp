#include "shell/chip_run.h"

#include <algorithm>
#include <cstdio>

#include "image/checksum.h"
#include "link/sequences.h"
#include "platform/error_line.h"
#include "platform/port.h"
#include "shell/plan.h"
#include "state/serial_file.h"
#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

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
bool GiveSerialNumber(ChipRun& run, const SerialSource& source, char letter) {
  const SerialPlace& place = source.place;
  std::string why = SerialPlaceRefusal(place);
  SerialTaken taken;
  if (why.empty()) {
    taken = TakeSerialNumber(source.file, source.step, [&place](uint64_t n) {
      std::vector<uint8_t> bytes;
      if (EncodeSerial(n, place, bytes)) return std::string();
      return "the serial number " + std::to_string(n) + " does not fit " +
             std::to_string(place.length) + " bytes as " + SerialFormatName(place.format);
    });
    why = taken.why;
  }
  if (!why.empty()) {
    SayError(why);
    NoteFailureBeyondTheChip(run, letter, why);
    return false;
  }
  EncodeSerial(taken.number, place, run.serialBytes);
  PutSerial(place, run.serialBytes);
  run.serialTaken = true;
  run.record.serialGiven = true;
  run.record.serial = taken.number;
  Report("serial", std::to_string(taken.number) + " at " + PlaceText(place) + "; image " +
                       FormatChecksums(ImageChecksums()));
  return true;
}

bool AfterLoad(ChipRun& run, const RunPolicy& policy) {
  const size_t index = run.loads.size();
  run.loads.push_back(CurrentImage());
  if (policy.repeat && !run.first &&
      (index >= run.firstLoads.size() || run.firstLoads[index] != run.loads.back())) {
    PrintErrorLine("vemko: error: the image file changed during the run");
    State.ErrorFlag = 1;
    // The file is the chip's failure: a chip run on after it might get the right image.
    run.failure = ChipFailure::TheChip;
    run.record.reason = "the image file changed during the run";
    return false;
  }
  // A chip that has its number keeps it in every image loaded for it.
  if (run.serialTaken) {
    std::string why = SerialPlaceRefusal(policy.serial.place);
    if (!why.empty()) {
      SayError(why);
      NoteFailureBeyondTheChip(run, 'L', why);
      return false;
    }
    PutSerial(policy.serial.place, run.serialBytes);
  }
  return true;
}

std::string SignatureText(const std::array<uint8_t, 4>& s) {
  char text[40];
  const char* name = ChipNameOf(s);
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X (%s)", s[0], s[1], s[2], s[3],
                name ? name : "unknown");
  return text;
}

// Under --repeat every chip is of the first one's type, so that a chip in backwards or of
// another type fails here, before any 12 V reaches it.
bool SameTypeAsTheFirst(ChipRun& run) {
  if (!run.record.signatureRead) return true;
  if (run.signatureToMatch && run.record.signature != run.firstSignature) {
    run.record.reason = "signature " + SignatureText(run.record.signature) +
                        ", not the first chip's " + SignatureText(run.firstSignature);
    PrintErrorLine("vemko: error: " + run.record.reason);
    State.ErrorFlag = 1;
    return false;
  }
  run.identified = true;
  return true;
}

}  // namespace

const char* ChipNameOf(const std::array<uint8_t, 4>& signature) {
  switch (signature[1]) {
    case 0x11:
      return "AT89C1051";
    case 0x21:
      return "AT89C2051";
    case 0x41:
      return "AT89C4051";
    default:
      return nullptr;
  }
}

RunPolicy RunPolicyFrom(const HostOptions& options) {
  RunPolicy policy;
  policy.repeat = options.repeat;
  policy.repeatCount = options.repeatCount;
  policy.serial.on = options.serial;
  policy.serial.place = options.serialPlace;
  policy.serial.file = options.serialFile;
  policy.serial.step = options.serialStep;
  policy.log = options.log;
  policy.station = options.station;
  policy.erase.spareBlank = options.eraseAuto;
  policy.erase.spareHoldingImage = options.update;
  policy.lock = options.lock;
  policy.size = options.size;
  policy.bell = options.bell;
  return policy;
}

ChipRun FirstChipRun() {
  ChipRun run;
  run.record = NewChipRecord();
  State.Found = ChipFindings{};
  return run;
}

ChipRun NextChipRun(const ChipRun& first, const ChipRun& previous) {
  ChipRun run = FirstChipRun();
  run.first = false;
  run.firstLoads = first.loads;
  run.signatureToMatch = previous.signatureToMatch || previous.identified;
  run.firstSignature =
      previous.signatureToMatch ? previous.firstSignature : previous.record.signature;
  return run;
}

std::string PortReason() {
  const std::string why = Unprefixed(PortProblemReason());
  return why.rfind("error: ", 0) == 0 ? why.substr(7) : why;
}

std::string FailureReason(const ChipRecord& record, char letter) {
  // A port that failed the step, or a stop with the board powered, is the reason, whatever the
  // letter.
  if (CurrentPort() && !PortConnected()) return PortReason();
  char text[120];
  switch (letter) {
    case 'I':
      if (!record.signatureRead) return "chip not identified";
      std::snprintf(text, sizeof text, "chip not identified: signature %02X %02X %02X %02X",
                    record.signature[0], record.signature[1], record.signature[2],
                    record.signature[3]);
      return text;
    case 'E':
      return "not blank after the erase";
    case 'B':
      return "not blank";
    case 'W':
      if (State.ImageLength > State.McuSize) return "the image is larger than the chip";
      return "the chip did not report ready after a byte";
    case 'V':
      if (!record.verifyDiffered) return "verify failed";
      std::snprintf(text, sizeof text, "first difference at 0x%04X: image %02X, chip %02X",
                    record.verifyAddress, record.verifyImageByte, record.verifyChipByte);
      return text;
    case 'L':
      return State.ReadFileName == kNoFile ? "no image file named" : "the image was not loaded";
    case 'S':
      return "no file named to save to";
    default:
      return "the step failed";
  }
}

void NoteWritten(ChipRecord& record) {
  const Checksums c = ChipChecksums();
  record.written = {true, State.McuSize, c.crc32, c.sum16};
}

void NoteFailureBeyondTheChip(ChipRun& run, char letter, const std::string& reason) {
  run.failure = ChipFailure::BeyondTheChip;
  State.ErrorFlag = 1;
  if (!run.record.failedStep) run.record.failedStep = letter;
  if (run.record.reason.empty()) run.record.reason = Unprefixed(reason);
}

bool RunChipLetter(ChipRun& run, const RunPolicy& policy, char letter,
                   const std::function<bool()>& step) {
  if (!RunsAStep(letter)) return step();
  run.record.steps += letter;
  if (policy.serial.on && !run.serialTaken && ChangesTheChip(letter) &&
      !GiveSerialNumber(run, policy.serial, letter))
    return false;
  bool ok = step();
  static_cast<ChipFindings&>(run.record) = State.Found;
  if (letter == 'L') run.record.loaded = State.Loaded;
  if (ok && letter == 'I') ok = SameTypeAsTheFirst(run);
  if (letter == 'W')
    run.record.progPulseMaxUs = std::max(run.record.progPulseMaxUs, WidestProgPulseUs());
  if (ok && letter == 'L') ok = AfterLoad(run, policy);
  if (!ok) {
    run.record.failedStep = letter;
    if (run.record.reason.empty()) run.record.reason = FailureReason(run.record, letter);
    // The port, the image file: nothing another chip would do better. An L fails for its file,
    // unless the file gave another image than the first chip's.
    PortBackend* port = CurrentPort();
    const bool fileFailed = letter == 'L' && run.failure != ChipFailure::TheChip;
    if ((port && !port->Connected()) || fileFailed)
      run.failure = ChipFailure::BeyondTheChip;
    else if (run.failure == ChipFailure::None)
      run.failure = ChipFailure::TheChip;
  }
  return ok;
}

}  // namespace vemko
