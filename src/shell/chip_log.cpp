#include "shell/chip_log.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "image/checksum.h"
#include "platform/clock.h"
#include "platform/error_line.h"
#include "platform/port.h"
#include "platform/shared_files.h"
#include "platform/wall_clock.h"
#include "shell/startup.h"
#include "state/chip_record.h"
#include "state/state.h"

namespace vemko {

namespace {

AppendFile& Log() {
  static AppendFile log;
  return log;
}

std::string Hex2(unsigned byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
  return text;
}

std::string Hex8(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string Address(unsigned address) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

const char* ChipName(const ChipRecord& r) {
  if (!r.signatureRead) return nullptr;
  switch (r.signature[1]) {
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

}  // namespace

bool OpenChipLog(const std::string& path, Error* err) {
  return Log().Open(path, err);
}

bool ChipLogOpen() {
  return Log().IsOpen();
}

void CloseChipLog() {
  Log().Close();
}

std::string ChipLogLine(const ChipRecord& r, bool passed) {
  using Json = nlohmann::ordered_json;
  Json line;
  line["time"] = UtcTimestamp(r.startWallMs);
  line["duration_ms"] = (TheClock().NowUs() - r.startUs) / 1000;
  line["program"] = std::string("vemko ") + VEMKO_VERSION;
  // Names from outside go in as the stderr lines show them: bytes that are not UTF-8 as \xNN,
  // which JSON can carry and a reader can still match with the name on the disk.
  line["port"] = PrintableName(PortDescription());
  const char* chip = ChipName(r);
  line["chip"] = chip ? Json(chip) : Json(nullptr);
  if (r.signatureRead) {
    Json signature = Json::array();
    for (uint8_t b : r.signature) signature.push_back(Hex2(b));
    line["signature"] = signature;
  } else {
    line["signature"] = nullptr;
  }
  const Checksums c = ImageChecksums();
  line["image"] = {
      {"name",
       State.ReadFileName == kNoFile ? Json(nullptr) : Json(PrintableName(State.ReadFileName))},
      {"bytes", State.ImageLength},
      {"crc32", Hex8(c.crc32)},
      {"sum16", Hex2(c.sum16 >> 8) + Hex2(c.sum16)},
  };
  line["steps"] = r.steps;
  line["spared"] = r.spared.empty() ? Json(nullptr) : Json(r.spared);
  line["result"] = passed ? "passed" : "failed";
  line["failed_step"] = r.failedStep ? Json(std::string(1, r.failedStep)) : Json(nullptr);
  line["reason"] = r.reason.empty() || passed ? Json(nullptr) : Json(r.reason);
  if (r.verifyDiffered) {
    line["verify"] = {
        {"first_difference", Address(r.verifyAddress)},
        {"image_byte", Hex2(r.verifyImageByte)},
        {"chip_byte", Hex2(r.verifyChipByte)},
        {"differences", r.verifyDifferences},
    };
  } else {
    line["verify"] = nullptr;
  }
  line["serial"] = r.serialGiven ? Json(r.serial) : Json(nullptr);
  PortBackend* port = CurrentPort();
  line["prog_pulse_max_us"] =
      port && port->RealPort() && r.progPulseMaxUs ? Json(r.progPulseMaxUs) : Json(nullptr);
  // Every text above is valid UTF-8 already; the replacing handler keeps a line from ever being
  // lost to one that is not.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool LogChip(const ChipRecord& record, bool passed, Error* err) {
  if (!ChipLogOpen()) return true;
  return Log().AppendLine(ChipLogLine(record, passed), err);
}

std::string LogLineLost(const Error& err) {
  return err.line + "; the chip's line is not in the log";
}

}  // namespace vemko
