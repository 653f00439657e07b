// A tray of simulated chips going through one --repeat run: each chip the next entry, kept in
// its own file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "file_bytes.h"
#include "run_program.h"

namespace vemko::test {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The first line of a state file's bytes: the chip's first 16 bytes.
std::string FirstBytes(const std::string& state) {
  const size_t at = state.find("0000:");
  return at == std::string::npos ? "" : state.substr(at, state.find('\n', at) - at);
}

TEST(SimTrayE2E, EachChipIsTheNextEntryAndGoesBackToItsFile) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  ASSERT_EQ(RunVemko("/bin/mkdir", {"tray"}, d.path()).code, 0);
  for (const char* name : {"tray/b.sim", "tray/d.sim"})
    ASSERT_EQ(
        RunVemko(d.Exe(), {"--port=sim", std::string("--sim-state=") + name, "-PI"}, d.path()).code,
        0);
  const std::string blank = d.Read("tray/b.sim");

  // Four answers for three chips: the tray, not the input, ends the run, and no question is
  // asked for a chip that is not there.
  RunResult r = RunVemko("/bin/sh",
                         {"-c",
                          "printf '\\n\\n\\n\\n' | ./vemko --port=sim --repeat "
                          "--sim-tray=tray/b.sim,:none,tray/d.sim '*blinky.ihx' -PLIEWV"},
                         d.path());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("vemko: chip 1: passed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vemko: chip 2: failed at I"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vemko: chip 3: passed"), std::string::npos) << r.err;
  EXPECT_EQ(Count(r.err, "put the next chip in"), 2u) << r.err;
  EXPECT_NE(r.err.find("vemko: production: 3 chips, 2 passed, 1 failed"), std::string::npos)
      << r.err;
  EXPECT_EQ(FirstBytes(d.Read("tray/b.sim")),
            "0000: 02 00 06 02 00 8B 75 81 07 12 00 97 E5 82 60 03");
  EXPECT_EQ(FirstBytes(d.Read("tray/d.sim")), FirstBytes(d.Read("tray/b.sim")));

  // The directory's state files in name order; q ends the run before the tray is empty, and the
  // chip left in the socket keeps what it had.
  d.Write("tray/d.sim", blank);
  r = RunVemko("/bin/sh",
               {"-c", "printf 'q\\n' | ./vemko --port=sim --repeat --sim-tray=tray -PIB"},
               d.path());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("vemko: chip 1: failed at B: not blank"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vemko: production: 1 chip, 0 passed, 1 failed"), std::string::npos)
      << r.err;
  EXPECT_EQ(d.Read("tray/d.sim"), blank);
  r = RunVemko("/bin/sh",
               {"-c", "printf '\\n\\n' | ./vemko --port=sim --repeat --sim-tray=tray -PI"},
               d.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("vemko: production: 2 chips, 2 passed, 0 failed"), std::string::npos)
      << r.err;
}

TEST(SimTrayE2E, BadEntriesAreSaidBeforeAnythingRuns) {
  ProgramDir d;
  d.Write("junk.sim", "not a chip\n");
  const struct {
    std::string tray;
    int code;
    std::string says;
  } cases[] = {
      {":blank:2051,,:none", 64, "vemko: --sim-tray: entry 2 is empty in "},
      {":blank:2052", 64, "vemko: --sim-tray: ':blank:2052' is no fresh chip"},
      {":none,missing.sim", 1, "vemko: --sim-tray: 'missing.sim' does not exist"},
      {"junk.sim", 1, "junk.sim' is damaged (line 1: not a simulated chip file)"},
  };
  for (const auto& c : cases) {
    RunResult r =
        RunVemko(d.Exe(), {"--port=sim", "--repeat", "--sim-tray=" + c.tray, "-PI"}, d.path());
    EXPECT_EQ(r.code, c.code) << c.tray;
    EXPECT_EQ(r.out, "") << c.tray << ": the banner never came";
    EXPECT_NE(r.fullErr.find(c.says), std::string::npos) << r.fullErr;
  }
}

std::vector<nlohmann::json> LogLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// A production run through a tray, its answers all Enter.
RunResult RunTray(const ProgramDir& d, const std::string& tray, const std::string& options) {
  return RunVemko("/bin/sh",
                  {"-c", "yes '' | ./vemko --port=sim --repeat --log=log.jsonl --sim-tray=" + tray +
                             " " + options},
                  d.path());
}

// A state file of a chip that holds the file's bytes, made by programming it.
void Holding(const ProgramDir& d, const std::string& state, const std::string& image,
             const std::string& chip = "2051") {
  RunResult r = RunVemko(
      d.Exe(), {"--port=sim", "--sim-state=" + state, "--sim-chip=" + chip, "*" + image, "-PLIEWV"},
      d.path());
  ASSERT_EQ(r.code, 0) << r.err;
}

TEST(SimTrayE2E, EraseAutoSparesTheEraseOfTheBlankChipsOnly) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  d.Write("counters.bin", TestData("Counters.bin"));
  Holding(d, "used.sim", "counters.bin");
  RunResult r =
      RunTray(d, ":blank:2051,used.sim,:blank:2051", "--erase=auto '*blinky.ihx' -PLIEWV");
  EXPECT_EQ(r.code, 0) << r.err;
  const auto lines = LogLines(d.Read("log.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  const char* spared[] = {"E", nullptr, "E"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i]["result"], "passed");
    EXPECT_EQ(lines[i]["steps"], "LIEWV");
    EXPECT_EQ(lines[i]["spared"], spared[i] ? nlohmann::json(spared[i]) : nlohmann::json());
    EXPECT_EQ(lines[i]["index"], i + 1);
    EXPECT_EQ(lines[i]["run"], lines[0]["run"]);
  }
  const std::string station = lines[1]["station"];
  EXPECT_EQ(station.substr(station.size() - 9), " used.sim") << station;
}

// A chip that fails in the middle of the run keeps the number it was given, and the next chip
// gets the next one.
TEST(SimTrayE2E, AChipFailingInTheMiddleKeepsItsSerialNumber) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  d.Write("counters.bin", TestData("Counters.bin"));
  d.Write("serial.txt", "1000\n");
  Holding(d, "used.sim", "counters.bin");
  RunResult r = RunTray(d, ":blank:2051,used.sim,:blank:2051",
                        "--serial=0x7FC,4 --serial-file=serial.txt '*blinky.ihx' -PLIWV");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("vemko: chip 2: failed at V: first difference at "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vemko: production: 3 chips, 2 passed, 1 failed"), std::string::npos)
      << r.err;
  const auto lines = LogLines(d.Read("log.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  const char* results[] = {"passed", "failed", "passed"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i]["result"], results[i]);
    EXPECT_EQ(lines[i]["serial"], 1000 + i);
    EXPECT_EQ(lines[i]["serial_text"], std::to_string(1000 + i));
  }
  EXPECT_EQ(lines[1]["failed_step"], "V");
  EXPECT_EQ(d.Read("serial.txt"), "1003\n");
}

// Every chip's signature must be the first one's: a chip of another type, or none, fails at I
// and is never erased.
TEST(SimTrayE2E, AChipOfAnotherTypeFailsAtIUntouched) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  d.Write("counters.bin", TestData("Counters.bin"));
  Holding(d, "other.sim", "counters.bin", "4051");
  const std::string before = d.Read("other.sim");
  RunResult r = RunTray(d, ":blank:2051,other.sim,:none,:blank:2051", "'*blinky.ihx' -PLIEWV");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("vemko: chip 2: failed at I: signature 1E 41 FF FF (AT89C4051), not the "
                       "first chip's 1E 21 FF FF (AT89C2051)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vemko: chip 3: failed at I: chip not identified: signature FF FF FF FF"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vemko: production: 4 chips, 2 passed, 2 failed"), std::string::npos)
      << r.err;
  EXPECT_EQ(d.Read("other.sim"), before) << "no erase reached it";
  const auto lines = LogLines(d.Read("log.jsonl"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1]["steps"], "LI");
  EXPECT_EQ(lines[1]["chip"], "AT89C4051");
  EXPECT_EQ(lines[1]["written"], nullptr);
  EXPECT_EQ(lines[2]["failed_step"], "I");
}

}  // namespace
}  // namespace vemko::test
