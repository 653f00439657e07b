#include "shell/chip_log.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "image/checksum.h"
#include "platform/clock.h"
#include "platform/error_line.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/shared_files.h"
#include "platform/wall_clock.h"
#include "shell/chip_run.h"
#include "shell/startup.h"
#include "state/chip_record.h"
#include "state/state.h"

namespace vemko {

namespace {

// The log open for the run, and what every line of this run says of who wrote it.
struct ChipLog {
  AppendFile file;
  std::string run;      // one identifier for the run's lines
  std::string station;  // --station, or "" for the host name and the port
  int lines = 0;        // the chips given a line so far
};

ChipLog& Log() {
  static ChipLog log;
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

// 16 hexadecimal digits drawn at random: runs on several benches at once never share one.
std::string NewRunId() {
  std::random_device random;
  const uint64_t id = (uint64_t{random()} << 32) | random();
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

using Json = nlohmann::ordered_json;

// The figures of some bytes, after the name of the file they came from when there is one.
Json FiguresJson(const ByteFigures& f, const std::string* name = nullptr) {
  if (!f.known) return nullptr;
  Json figures;
  if (name) figures["name"] = PrintableName(*name);
  figures["bytes"] = f.bytes;
  figures["crc32"] = Hex8(f.crc32);
  figures["sum16"] = Hex2(f.sum16 >> 8) + Hex2(f.sum16);
  return figures;
}

// The next chip's: counted only once its line has been tried, so that a line cut short by a
// signal during the lock's wait and written again keeps its place.
LogIdentity NextIdentity() {
  ChipLog& log = Log();
  return {log.run, log.lines + 1, log.station.empty() ? DefaultStation() : log.station};
}

}  // namespace

std::string DefaultStation() {
  PortBackend* port = CurrentPort();
  const std::string socket = port ? port->SocketName() : "";
  return HostName() + " " + (socket.empty() ? PortDescription() : socket);
}

bool OpenChipLog(const std::string& path, const std::string& station, Error* err) {
  ChipLog& log = Log();
  if (!log.file.Open(path, err)) return false;
  log.run = NewRunId();
  log.station = station;
  log.lines = 0;
  return true;
}

bool ChipLogOpen() {
  return Log().file.IsOpen();
}

void CloseChipLog() {
  Log().file.Close();
}

std::string ChipLogLine(const ChipRecord& r, bool passed, const LogIdentity& who) {
  Json line;
  line["time"] = UtcTimestamp(r.startWallMs);
  const uint64_t durationUs = TheClock().NowUs() - r.startUs;
  const uint64_t waitedUs = PersonWaitUs() - r.startPersonWaitUs;
  line["duration_ms"] = durationUs / 1000;
  line["program"] = std::string("vemko ") + VEMKO_VERSION;
  // Names from outside go in as the stderr lines show them: bytes that are not UTF-8 as \xNN,
  // which JSON can carry and a reader can still match with the name on the disk.
  line["port"] = PrintableName(PortDescription());
  const char* chip = r.signatureRead ? ChipNameOf(r.signature) : nullptr;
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
  const LoadFigures& loaded = r.loaded;
  line["file"] = FiguresJson(loaded.file, &loaded.name);
  line["firmware"] = FiguresJson(loaded.firmware);
  line["written"] = FiguresJson(r.written);
  line["steps"] = r.steps;
  line["spared"] = r.spared.empty() ? Json(nullptr) : Json(r.spared);
  line["result"] = r.interrupted ? "interrupted" : passed ? "passed" : "failed";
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
  // Readers that keep numbers as doubles round those above 2^53: the digits as text too.
  line["serial_text"] = r.serialGiven ? Json(std::to_string(r.serial)) : Json(nullptr);
  PortBackend* port = CurrentPort();
  line["prog_pulse_max_us"] =
      port && port->RealPort() && r.progPulseMaxUs ? Json(r.progPulseMaxUs) : Json(nullptr);
  line["run"] = who.run;
  line["index"] = who.index;
  line["station"] = PrintableName(who.station);
  line["work_ms"] = (durationUs - std::min(waitedUs, durationUs)) / 1000;
  // Every text above is valid UTF-8 already; the replacing handler keeps a line from ever being
  // lost to one that is not.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool LogChip(const ChipRecord& record, bool passed, Error* err) {
  if (!ChipLogOpen()) return true;
  const bool written = Log().file.AppendLine(ChipLogLine(record, passed, NextIdentity()), err);
  ++Log().lines;
  return written;
}

void LogChipCutShort(const ChipRecord& record, bool passed) {
  if (!ChipLogOpen()) return;
  const std::string line = ChipLogLine(record, passed, NextIdentity());
  ++Log().lines;
  bool busy = false;
  Error err;
  if (Log().file.AppendLineWithin(line, kCutShortLockWaitMs, &busy, &err)) return;
  PrintErrorLine(
      busy ? "vemko: the log was held by another writer for a second; the chip's line: " + line
           : err.line + "; the chip's line: " + line);
}

std::string LogLineLost(const Error& err) {
  return err.line + "; the chip's line is not in the log";
}

}  // namespace vemko
