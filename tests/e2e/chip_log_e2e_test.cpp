// The chip log read back as a reader would: each line's figures of the file, of the firmware it
// gave and of what the chip holds, against figures computed here from the file and from the
// simulated chip's bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "file_bytes.h"
#include "platform/numbers.h"
#include "run_program.h"

namespace vemko::test {
namespace {

using Json = nlohmann::json;

std::vector<Json> LogLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

// What crc32(1) and a programmer's checksum give for the bytes.
Json Figures(const std::string& bytes) {
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  const unsigned long crc = ::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(bytes.size()));
  unsigned sum = 0;
  for (unsigned char c : bytes) sum = (sum + c) & 0xFFFF;
  char crcText[16], sumText[8];
  std::snprintf(crcText, sizeof crcText, "%08lX", crc);
  std::snprintf(sumText, sizeof sumText, "%04X", sum);
  return {{"bytes", bytes.size()}, {"crc32", crcText}, {"sum16", sumText}};
}

// The simulated chip's code memory as its state file keeps it: size bytes from address 0.
std::string ChipBytes(const std::string& state, size_t size) {
  std::string bytes(size, '\xFF');
  std::istringstream in(state);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 5 || line[4] != ':') continue;
    const auto start = WholeNumber<unsigned>(std::string_view(line).substr(0, 4), 16);
    if (!start) continue;
    unsigned address = *start;
    std::istringstream values(line.substr(5));
    for (unsigned byte; values >> std::hex >> byte && address < size; ++address)
      bytes[address] = static_cast<char>(byte);
  }
  return bytes;
}

Json WithName(Json figures, const std::string& name) {
  figures["name"] = name;
  return figures;
}

TEST(ChipLogE2E, TheFileTheFirmwareAndWhatTheChipHolds) {
  ProgramDir d;
  const std::string bin = TestData("Blinky.bin"), ihx = TestData("Blinky.ihx");
  d.Write("Blinky.bin", bin);
  d.Write("Blinky.ihx", ihx);
  d.Write("serial.txt", "1000\n");

  RunResult r = RunVemko(d.Exe(),
                         {"--port=sim", "--sim-state=bin.sim", "--log=log.jsonl",
                          "--station=bench 1", "*Blinky.bin", "-PLIEWV"},
                         d.path());
  ASSERT_EQ(r.code, 0) << r.err;
  r = RunVemko(d.Exe(),
               {"--port=sim", "--sim-state=ihx.sim", "--log=log.jsonl", "--serial=0x7FC,4",
                "--serial-file=serial.txt", "*Blinky.ihx", "-PLIEWV"},
               d.path());
  ASSERT_EQ(r.code, 0) << r.err;

  const std::vector<Json> lines = LogLines(d.Read("log.jsonl"));
  ASSERT_EQ(lines.size(), 2u) << d.Read("log.jsonl");
  const Json& a = lines[0];
  const Json& b = lines[1];

  // A raw file is its firmware; the chip holds it and FF after it.
  EXPECT_EQ(a["file"], WithName(Figures(bin), "Blinky.bin")) << a.dump();
  EXPECT_EQ(a["firmware"], Figures(bin)) << a.dump();
  const std::string binChip = ChipBytes(d.Read("bin.sim"), 2048);
  EXPECT_EQ(binChip.substr(0, bin.size()), bin);
  EXPECT_EQ(a["written"], Figures(binChip)) << a.dump();
  // The image as the file gave it, not the chip's bytes past it.
  EXPECT_EQ(a["image"], WithName(Figures(bin), "Blinky.bin")) << a.dump();
  EXPECT_EQ(a["serial"], nullptr);
  EXPECT_EQ(a["serial_text"], nullptr);
  EXPECT_EQ(a["station"], "bench 1");
  EXPECT_EQ(a["index"], 1);

  // Intel HEX text: the file's own bytes, the firmware it gives (the same program as the raw
  // file), and the chip with its serial number in.
  EXPECT_EQ(b["file"], WithName(Figures(ihx), "Blinky.ihx")) << b.dump();
  EXPECT_EQ(b["firmware"], Figures(bin)) << b.dump();
  const std::string ihxChip = ChipBytes(d.Read("ihx.sim"), 2048);
  EXPECT_EQ(ihxChip.substr(0x7FC), std::string("\xE8\x03\x00\x00", 4));
  EXPECT_EQ(b["written"], Figures(ihxChip)) << b.dump();
  // The image runs to the serial number's end, which here is the chip's.
  EXPECT_EQ(b["image"], WithName(Figures(ihxChip), "Blinky.ihx")) << b.dump();
  EXPECT_NE(b["written"], a["written"]);
  EXPECT_EQ(b["serial"], 1000);
  EXPECT_EQ(b["serial_text"], "1000");
  EXPECT_EQ(b["station"].get<std::string>().find("ihx.sim"),
            b["station"].get<std::string>().size() - 7)
      << "the simulated board's station ends with its state file";

  // An image refused for its CRC-32 before the chip is touched: its line says which it was.
  r = RunVemko(
      d.Exe(),
      {"--port=sim", "--log=log.jsonl", "--expect-crc32=01234567", "*Blinky.bin", "-PLIEWV"},
      d.path());
  EXPECT_EQ(r.code, 1) << r.err;
  const std::vector<Json> all = LogLines(d.Read("log.jsonl"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]["result"], "failed");
  EXPECT_EQ(all[2]["failed_step"], "L");
  EXPECT_EQ(all[2]["firmware"], Figures(bin));
  EXPECT_EQ(all[2]["written"], nullptr);

  EXPECT_NE(a["run"], b["run"]) << "two runs of the program";
  for (const Json& line : lines) {
    EXPECT_TRUE(line["run"].is_string());
    EXPECT_TRUE(line["work_ms"].is_number_unsigned());
    EXPECT_LE(line["work_ms"].get<uint64_t>(), line["duration_ms"].get<uint64_t>());
  }
}

// A signal in the middle of programming: the chip's line says it was interrupted there.
TEST(ChipLogE2E, AChipCutShortByASignalIsLoggedAsInterrupted) {
  ProgramDir d;
  // The signal comes once the chip's state file holds its first programmed bytes.
  RunResult r = RunVemko("/bin/sh",
                         {"-c",
                          "./vemko --port=sim --sim-chip=1051 --sim-state=chip.sim "
                          "--sim-log=board.log --log=log.jsonl -PIEW >/dev/null 2>&1 & "
                          "until grep -qs '^0000: 00' chip.sim; do :; done; kill -TERM $!; "
                          "wait $!; echo \"status $?\""},
                         d.path());
  EXPECT_EQ(r.out, "status " + std::to_string(128 + SIGTERM) + "\n") << r.err;
  const std::vector<Json> lines = LogLines(d.Read("log.jsonl"));
  ASSERT_EQ(lines.size(), 1u) << d.Read("log.jsonl");
  EXPECT_EQ(lines[0]["result"], "interrupted");
  EXPECT_EQ(lines[0]["steps"], "IEW");
  EXPECT_EQ(lines[0]["failed_step"], "W");
  EXPECT_EQ(lines[0]["reason"], "ended by SIGTERM");
  EXPECT_EQ(lines[0]["written"], nullptr);
  EXPECT_NE(d.Read("board.log").find("control 00"), std::string::npos) << d.Read("board.log");
}

}  // namespace
}  // namespace vemko::test
