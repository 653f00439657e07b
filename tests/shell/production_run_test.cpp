// Production runs in the batch face: chip after chip, the log line of each, serial numbers,
// and the protection and size given for one run.
#include "shell/production_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "board_port.h"
#include "failing_port.h"
#include "file_bytes.h"
#include "image/serial_number.h"
#include "platform/error_line.h"
#include "platform/file_system.h"
#include "platform/input_line.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "run_program.h"
#include "shell/batch_checks.h"
#include "shell/chip_log.h"
#include "shell/host_options.h"
#include "shell/plan.h"
#include "shell/startup.h"
#include "sim_fixture.h"
#include "state/state.h"
#include "stopped_port.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

using Json = nlohmann::json;
using Bytes = std::vector<uint8_t>;

class ProductionRunTest : public SimTest {
 protected:
  // The three files that the tests share: default settings, the image, and a serial number file
  // whose next number is 1000.
  void SetUp() override {
    SimTest::SetUp();
    WriteFile("vemko.cfg", DefaultSettings());
    WriteFile("blinky.ihx", TestData("Blinky.ihx"));
    WriteFile("serial.txt", "1000\n");
  }

  // Runs the program's start on these host options and words; the exit code.
  int Run(const std::vector<std::string>& args) {
    ResetState();  // as a new program starts
    HostOptions o;
    std::string error;
    EXPECT_TRUE(ParseHostOptions(args, o, error)) << error;
    EXPECT_EQ(PlanRefusal(ReadPlan(o.rest), o), "");
    testing::internal::CaptureStderr();
    int code = ExitCodeOf([&] { StartOn(o.rest, o); }, &message);
    err = CapturedStderr();
    return code;
  }

  // The answers to the question for the next chip, each after running its action; then the end
  // of input.
  void Answer(std::vector<std::pair<std::string, std::function<void()>>> answers) {
    // Replaces the script but leaves asked as it is, so a second script in one test needs asked
    // set back to 0 first.
    script = std::move(answers);
    SetInputLineSource([this](std::string& line) {
      // The chip is changed while the program waits: the board must be down.
      EXPECT_FALSE(board.VppOn());
      EXPECT_FALSE(board.RstHigh());
      // Returning false plays the end of input. asked is not raised for it, so it counts the
      // questions that got an answer.
      if (asked >= script.size()) return false;
      // The count goes up before the action runs, so an answer whose action throws is counted too.
      auto& [text, action] = script[asked++];
      if (action) action();
      line = text;
      return true;
    });
  }

  // Json::parse throws on a broken line, so reading the log also checks that each line is a
  // complete JSON value. An empty log gives an empty list.
  std::vector<Json> LogLines() const {
    std::vector<Json> lines;
    std::istringstream in(ReadFile("log.jsonl"));
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
  }

  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (size_t p = err.find(text); p != std::string::npos; p = err.find(text, p + 1)) ++n;
    return n;
  }

  // err is the stderr text of the last Run(), message the text that came with its exit.
  std::string err, message;
  std::vector<std::pair<std::string, std::function<void()>>> script;
  size_t asked = 0;
};

const std::vector<std::string> kSerialRun = {
    "--repeat",  "--log=log.jsonl", "--serial=0x7FC,4", "--serial-file=serial.txt",
    "--skip-ff", "*blinky.ihx",     "-PLIEWV"};

TEST_F(ProductionRunTest, ChipAfterChipWithAFailureInTheMiddle) {
  Answer({{"", [this] { UseFault("stuck:16"); }},  // the second chip will not take byte 0x10
          {"", [this] { board = SimBoard(SimChip::C2051); }},  // a good chip again
          {"q", nullptr}});
  EXPECT_EQ(Run(kSerialRun), 1);
  EXPECT_EQ(asked, 3u);
  EXPECT_NE(err.find("vemko: chip 1: passed (1 passed, 0 failed)"), std::string::npos) << err;
  EXPECT_NE(err.find("vemko: chip 2: failed at V: first difference at 0x0010: image"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("vemko: chip 3: passed (2 passed, 1 failed)"), std::string::npos) << err;
  EXPECT_NE(err.find("vemko: production: 3 chips, 2 passed, 1 failed"), std::string::npos) << err;
  EXPECT_EQ(Count("Switch the board off, put the next chip in, switch it on and press Enter (q "
                  "and Enter ends)"),
            3u);
  // The banner and the echo once; every chip's own console lines.
  EXPECT_EQ(out.text.find("Program parameters :"), out.text.rfind("Program parameters :"));
  EXPECT_EQ(std::count(out.text.begin(), out.text.end(), '%'), 3 * 4);

  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 3u);
  const char* results[] = {"passed", "failed", "passed"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i]["result"], results[i]) << i;
    EXPECT_EQ(log[i]["steps"], "LIEWV");
    // A failed chip keeps its number; the next gets the next one.
    EXPECT_EQ(log[i]["serial"], 1000 + i);
  }
  EXPECT_EQ(log[1]["failed_step"], "V");
  EXPECT_EQ(log[1]["verify"]["first_difference"], "0x0010");
  EXPECT_EQ(log[1]["verify"]["differences"], 1);
  EXPECT_TRUE(log[0]["verify"].is_null());
  EXPECT_EQ(ReadFile("serial.txt"), "1003\n");
  // The last chip holds the image with its own number, little-endian.
  EXPECT_EQ(board.Flash()[0x7FC], 1002 & 0xFF);
  EXPECT_EQ(board.Flash()[0x7FD], 1002 >> 8);
  EXPECT_EQ(board.Flash()[0x7FE], 0);
  EXPECT_FALSE(board.VppOn());
}

// Every chip's console lines are laid out as the first chip's, each block beginning on a line of
// its own; the log's steps are the letters that ran, a letter that runs nothing left out.
TEST_F(ProductionRunTest, EveryChipLooksLikeTheFirstOnTheConsoleAndInTheLog) {
  Answer({{"", nullptr}});
  EXPECT_EQ(Run({"--repeat=2", "--log=log.jsonl", "-PBQ"}), 0) << err;
  const std::string echo = "Program parameters :\n-PBQ  \n";
  const size_t at = out.text.find(echo);
  ASSERT_NE(at, std::string::npos) << out.text;
  // The second chip's lines so far (its last one is still unfinished) begin as the first's.
  const std::string chips = out.text.substr(at + echo.size());
  const size_t end = chips.find("EEprom empty\n");
  ASSERT_NE(end, std::string::npos) << chips;
  const std::string first = chips.substr(0, end + 13), second = chips.substr(end + 13);
  ASSERT_NE(second, "");
  EXPECT_EQ(first.substr(0, second.size()), second) << chips;
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  for (const Json& line : log) EXPECT_EQ(line["steps"], "B");
}

TEST_F(ProductionRunTest, TheEndOfInputOrACountEndsTheRunAfterTheChip) {
  Answer({});
  EXPECT_EQ(Run({"--repeat", "--skip-ff", "*blinky.ihx", "-PLIEWV"}), 0);
  EXPECT_EQ(asked, 0u);
  EXPECT_NE(err.find("vemko: production: 1 chip, 1 passed, 0 failed"), std::string::npos) << err;

  asked = 0;
  Answer({{"", nullptr}, {"", nullptr}, {"", nullptr}});
  EXPECT_EQ(Run({"--repeat=2", "--skip-ff", "*blinky.ihx", "-PLIEWV"}), 0);
  EXPECT_EQ(asked, 1u);  // no question after the last chip
  EXPECT_NE(err.find("vemko: production: 2 chips, 2 passed, 0 failed"), std::string::npos) << err;
}

TEST_F(ProductionRunTest, TheAnswersThatEndTheRun) {
  const struct {
    std::string answer;
    bool ends;
  } cases[] = {
      {"q", true},
      {"Q", true},
      {"quit", true},
      {"q\r", true},  // CR LF, as sent
      {"QUIT \t\r", true},
      {"  q ", true},
      {"", false},
      {"\r", false},
      {" \t", false},
      {"qq", false},
      {"next", false},
      {"q!", false},
      {std::string(kMaxInputLine, 'q'), false},
      {std::string(kMaxInputLine + 1, 'q'), true},  // no answer: a stream without line breaks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(PrintableName(c.answer.substr(0, 12)));
    asked = 0;
    Answer({{c.answer, nullptr}});
    EXPECT_EQ(Run({"--repeat=2", "--skip-ff", "*blinky.ihx", "-PLIEWV"}), 0);
    EXPECT_EQ(asked, 1u);
    EXPECT_NE(err.find(c.ends ? "vemko: production: 1 chip, 1 passed"
                              : "vemko: production: 2 chips, 2 passed"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("vemko: production: an answer line longer than 4096 bytes ends the run") !=
                  std::string::npos,
              c.answer.size() > kMaxInputLine)
        << err;
  }
}

// The operator sees each chip's result from a distance: green passed, red failed, the bell at a
// failure; the question stays as it is.
TEST_F(ProductionRunTest, AChipsResultInColourAndTheBellAtAFailure) {
  SetStderrColors(ColorChoice::Always);
  Answer({{"", [this] { UseChip("none"); }}, {"", [this] { UseChip("2051"); }}});
  EXPECT_EQ(Run({"--repeat=3", "--bell", "-PI"}), 1);
  EXPECT_NE(err.find("\x1b[32mvemko: chip 1: passed (1 passed, 0 failed)\x1b[0m\nvemko: Switch "
                     "the board off, put the next chip in, switch it on and press Enter (q and "
                     "Enter ends)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\x1b[31mvemko: chip 2: failed at I: "), std::string::npos) << err;
  EXPECT_NE(err.find(" (1 passed, 1 failed)\x1b[0m\n\avemko: Switch the board off"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\x1b[32mvemko: chip 3: passed (2 passed, 1 failed)\x1b[0m\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(Count("\a"), 1u);
  EXPECT_EQ(Count("\x1b["), 6u) << "only the result lines are coloured";

  // Without --bell no bell; never, no colour; a plain batch run that fails rings it too.
  asked = 0;
  UseChip("none");
  Answer({{"", nullptr}});
  EXPECT_EQ(Run({"--repeat=2", "-PI"}), 1);
  EXPECT_EQ(Count("\a"), 0u);
  SetStderrColors(ColorChoice::Never);
  EXPECT_EQ(Run({"--bell", "-PI"}), 1);
  EXPECT_EQ(Count("\x1b["), 0u) << err;
  EXPECT_EQ(Count("\a"), 1u) << err;
  EXPECT_EQ(err.back(), '\a');
}

TEST_F(ProductionRunTest, AFailureThatIsNotTheChipsEndsTheRun) {
  Answer({{"", [this] { WriteFile("serial.txt", "next\n"); }}, {"", nullptr}});
  EXPECT_EQ(Run(kSerialRun), 1);
  EXPECT_EQ(asked, 1u);
  EXPECT_NE(err.find("does not hold a serial number"), std::string::npos) << err;
  EXPECT_NE(err.find("vemko: chip 2: failed at E: "), std::string::npos) << err;
  EXPECT_NE(err.find("vemko: production: 2 chips, 1 passed, 1 failed"), std::string::npos) << err;
  // Nothing was done to the second chip: it was refused before its first step, and its line
  // says so.
  EXPECT_EQ(ReadFile("serial.txt"), "next\n");
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["result"], "failed");
  EXPECT_EQ(log[1]["failed_step"], "E");
  EXPECT_EQ(log[1]["steps"], "LIE");
  EXPECT_EQ(log[1]["serial"], nullptr);
  EXPECT_EQ(log[1]["index"], 2);
}

// Another image, of another length or of the same, under the name the first chip's L read.
TEST_F(ProductionRunTest, AnImageRebuiltDuringTheRunIsNotProgrammed) {
  for (const std::string& rebuilt : {std::string("\x12"), std::string(16, '\x13')}) {
    SCOPED_TRACE(rebuilt.size());
    WriteFile("image.bin", std::string(16, '\x12'));
    board = SimBoard(SimChip::C2051);
    asked = 0;
    int programmedBefore = -1;
    Answer({{"",
             [&] {
               WriteFile("image.bin", rebuilt);
               board = SimBoard(SimChip::C2051);
               programmedBefore = board.Log().Count(SimOpKind::Program);
             }},
            {"q", nullptr}});
    EXPECT_EQ(Run({"--repeat", "--log=log.jsonl", "*image.bin", "-PLIEWV"}), 1);
    EXPECT_NE(err.find("vemko: error: the image file changed during the run"), std::string::npos)
        << err;
    EXPECT_NE(err.find("vemko: chip 2: failed at L: the image file changed during the run"),
              std::string::npos)
        << err;
    EXPECT_EQ(asked, 2u);  // a chip's own failure: the run goes on
    EXPECT_EQ(board.Log().Count(SimOpKind::Program), programmedBefore);
    EXPECT_EQ(board.Flash()[0], 0xFF);
  }
  // The chip refused its image has its line too.
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 4u);
  for (size_t i : {1, 3}) {
    EXPECT_EQ(log[i]["failed_step"], "L");
    EXPECT_EQ(log[i]["reason"], "the image file changed during the run");
    EXPECT_EQ(log[i]["steps"], "L");
  }
}

// An image the L refuses on a later chip is the file's fault, not the chip's: the run ends there.
TEST_F(ProductionRunTest, AnImageRefusedOnALaterChipEndsTheRun) {
  Answer({{"", [this] { WriteFile("blinky.ihx", ":10000000\n"); }}, {"", nullptr}});
  EXPECT_EQ(Run({"--repeat", "*blinky.ihx", "-PLIEWV"}), 1);
  EXPECT_EQ(asked, 1u) << err;
  EXPECT_NE(err.find("vemko: chip 2: failed at L: "), std::string::npos) << err;
  EXPECT_EQ(err.find("the image file changed during the run"), std::string::npos) << err;
  EXPECT_NE(err.find("vemko: production: 2 chips, 1 passed, 1 failed"), std::string::npos) << err;
}

// A second L loads the file again: the chip's number goes back into it before W and V.
TEST_F(ProductionRunTest, TheSerialNumberStaysInAnImageLoadedAgain) {
  EXPECT_EQ(Run({"--log=log.jsonl", "--serial=0x7FC,4", "--serial-file=serial.txt", "--skip-ff",
                 "*blinky.ihx", "-PLELWV"}),
            0)
      << err;
  EXPECT_EQ(Count("vemko: serial: 1000 at "), 1u) << err;
  EXPECT_EQ(board.Flash()[0x7FC], 1000 & 0xFF);
  EXPECT_EQ(board.Flash()[0x7FD], 1000 >> 8);
  EXPECT_EQ(ReadFile("serial.txt"), "1001\n");
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["result"], "passed");
  EXPECT_EQ(log[0]["serial"], 1000);
}

// The port that stops answering in the end's power-up and power-down leaves no chip passed.
TEST_F(ProductionRunTest, APortLostInTheEndsPowerDownFailsTheChip) {
  FailingPort counting(board, 1L << 40);
  UsePort(&counting, 0x378);
  const int counted = Run({"--skip-ff", "*blinky.ihx", "-PLIEWV"});
  const long all = counting.Used();
  UsePort(&board, 0x378);
  ASSERT_EQ(counted, 0) << err;
  // The end's pair is the last few accesses: the last of them finds the port gone.
  board = SimBoard(SimChip::C2051);
  FailingPort failing(board, all);
  UsePort(&failing, 0x378);
  out.text.clear();
  const int code = Run({"--log=log.jsonl", "--skip-ff", "*blinky.ihx", "-PLIEWV"});
  UsePort(&board, 0x378);  // before the failing port goes
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.text.find("Contents MATCH"), std::string::npos) << "every letter passed";
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["result"], "failed");
  EXPECT_EQ(log[0]["reason"], "the port stopped answering");
}

// A stop with the board powered is not the chip's failure: the chip fails for it, said in its
// line and the log, and the run ends.
TEST_F(ProductionRunTest, AStopWithTheBoardPoweredEndsTheRun) {
  StoppedAt stopped(board, 3000);
  UsePort(&stopped, 0x378);
  Answer({});
  EXPECT_EQ(Run({"--repeat", "--log=log.jsonl", "-PIEWV"}), 1);
  const std::string why =
      "the program was stopped with the board powered; the board was powered down";
  EXPECT_NE(err.find("vemko: error: " + why), std::string::npos) << err;
  EXPECT_NE(err.find("vemko: chip 1: failed at "), std::string::npos) << err;
  EXPECT_EQ(asked, 0u) << "no next chip";
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["result"], "failed");
  EXPECT_EQ(log[0]["reason"], why);
  EXPECT_EQ(board.ControlRegister() & 3, 0);
}

TEST_F(ProductionRunTest, CtrlCWhileWaitingEndsWithTheSummary) {
  Answer({{"", [] {
             RaiseInterrupt(SIGINT);
             CheckInterrupt();
           }}});
  EXPECT_EQ(Run({"--repeat", "--skip-ff", "*blinky.ihx", "-PLIEWV"}), 130);
  EXPECT_NE(err.find("vemko: production: 1 chip, 1 passed, 0 failed"), std::string::npos) << err;
  EXPECT_FALSE(board.VppOn());
}

TEST_F(ProductionRunTest, AFileErrorEndsTheRunAndCountsTheChipItCutShort) {
  Answer({{"", [this] { std::remove(Path("blinky.ihx").c_str()); }}});
  EXPECT_EQ(Run({"--repeat", "--log=log.jsonl", "--skip-ff", "*blinky.ihx", "-PLIEWV"}), 2);
  EXPECT_NE(message.find("blinky.ihx"), std::string::npos) << message;
  EXPECT_NE(err.find("vemko: production: 2 chips, 1 passed, 1 failed"), std::string::npos) << err;
  // Its line says it failed at the L, for the file.
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["result"], "failed");
  EXPECT_EQ(log[1]["failed_step"], "L");
  EXPECT_NE(log[1]["reason"].get<std::string>().find("blinky.ihx"), std::string::npos) << log[1];
}

// A chip that could not be identified does not end the rule that every chip is of the first
// one's type.
TEST_F(ProductionRunTest, AChipNotIdentifiedLeavesTheFirstChipsTypeToMatch) {
  Answer({{"", [this] { UseChip("none"); }}, {"", [this] { UseChip("4051"); }}});
  EXPECT_EQ(Run({"--repeat=3", "-PI"}), 1);
  EXPECT_NE(err.find("vemko: chip 2: failed at I: "), std::string::npos) << err;
  EXPECT_NE(err.find("vemko: chip 3: failed at I: signature 1E 41 FF FF (AT89C4051), not the first "
                     "chip's 1E 21 FF FF (AT89C2051)"),
            std::string::npos)
      << err;
}

TEST_F(ProductionRunTest, EveryChipOfAPlainBatchRunHasItsLogLine) {
  WriteFile("log.jsonl", "");
  // Three runs share one log file, so the two lines found at the end also show that a later run
  // adds to the log and does not replace it.
  EXPECT_EQ(Run({"--log=log.jsonl", "*blinky.ihx", "-PLIEWV"}), 0);
  UseChip("none");
  EXPECT_EQ(Run({"--log=log.jsonl", "-PI"}), 1);
  EXPECT_EQ(Run({"--log=log.jsonl", "*blinky.ihx", "+copy.bin", "-PLS"}), 0);  // no chip work
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["chip"], "AT89C2051");
  EXPECT_EQ(log[0]["signature"], Json::parse(R"(["1E","21","FF","FF"])"));
  EXPECT_EQ(log[0]["image"]["name"], "blinky.ihx");
  EXPECT_EQ(log[0]["image"]["crc32"].get<std::string>().size(), 8u);
  EXPECT_EQ(log[0]["result"], "passed");
  EXPECT_TRUE(log[0]["serial"].is_null());
  EXPECT_EQ(log[0]["program"], std::string("vemko ") + VEMKO_VERSION);
  EXPECT_EQ(log[1]["result"], "failed");
  EXPECT_EQ(log[1]["failed_step"], "I");
  EXPECT_EQ(log[1]["signature"], Json::parse(R"(["FF","FF","FF","FF"])"));
  EXPECT_TRUE(log[1]["chip"].is_null());
  EXPECT_TRUE(log[1]["image"]["name"].is_null());
}

// A chip gets its line whatever failed and when, also before any port work, so that the log
// counts the chips the summary counts.
TEST_F(ProductionRunTest, EveryChipGetsItsLineWhateverFailedAndWhen) {
  WriteFile("big.bin", std::string(1100, '\x12'));
  WriteFile("full.bin", std::string(1024, '\x12'));
  const struct {
    std::vector<std::string> args;
    const char* chip;
    const char* steps;
    const char* failedStep;
    const char* reason;
    const char* fault = nullptr;
  } cases[] = {
      {{"*big.bin", "-PLIEWV"}, "1051", "LIEW", "W", "the image is larger than the chip"},
      // An image of the chip's own size is no larger than the chip.
      {{"*full.bin", "-PLIWV"},
       "1051",
       "LIW",
       "W",
       "the chip did not report ready after a byte",
       "busy"},
      {{"--serial=0x10,2", "--serial-file=serial.txt", "*blinky.ihx", "-PLEWV"},
       "2051",
       "LE",
       "E",
       "the image holds 02 at 0x0010, in the serial number's place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    std::remove(Path("log.jsonl").c_str());
    CloseChipLog();
    UseChip(c.chip);
    if (c.fault) UseFault(c.fault);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--log=log.jsonl");
    EXPECT_EQ(Run(args), 1);
    std::vector<Json> log = LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["result"], "failed");
    EXPECT_EQ(log[0]["steps"], c.steps);
    EXPECT_EQ(log[0]["failed_step"], c.failedStep);
    EXPECT_EQ(log[0]["reason"].get<std::string>().rfind(c.reason, 0), 0u) << log[0]["reason"];
    EXPECT_TRUE(log[0]["written"].is_null());
    EXPECT_TRUE(log[0]["serial"].is_null());
    EXPECT_EQ(log[0]["index"], 1);
  }
}

// A signal ends the run in the middle of a chip: the chip's line comes once the board is down,
// and when another writer holds the log all the while, on stderr instead.
TEST_F(ProductionRunTest, AChipCutShortByASignalGetsItsLineWithTheBoardDown) {
  // What the board's lines were at each log line written (a write beginning with '{').
  static SimBoard* watchedBoard;
  static int lines, poweredLines;
  watchedBoard = &board;
  lines = poweredLines = 0;
  FilteredWrites watched([](int fd, const void* buf, size_t count) -> ssize_t {
    if (count > 0 && static_cast<const char*>(buf)[0] == '{') {
      ++lines;
      poweredLines += (watchedBoard->ControlRegister() & 3) != 0;
    }
    return ::write(fd, buf, count);
  });
  SetFileSystem(&watched);
  const std::vector<std::string> args = {"--repeat", "--log=log.jsonl", "--skip-ff", "*blinky.ihx",
                                         "-PLIEWV"};
  // The signal comes as the second chip's erase puts 12 V on it.
  struct RaisesAtTwelveVolts : BoardPort {
    using BoardPort::BoardPort;
    bool armed = false;
    void AfterWrite(PortReg reg, uint8_t value, uint8_t) override {
      if (!armed || reg != PortReg::Control || (value & 3) != 3) return;
      armed = false;
      RaiseInterrupt(SIGTERM);
    }
  } port(board);
  UsePort(&port, 0x378);
  Answer({{"", [&port] { port.armed = true; }}});
  EXPECT_EQ(Run(args), 128 + SIGTERM);
  EXPECT_NE(err.find("vemko: production: 2 chips, 1 passed, 1 failed"), std::string::npos) << err;
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(poweredLines, 0);
  EXPECT_EQ(log[1]["result"], "interrupted");
  EXPECT_EQ(log[1]["steps"], "LIE");
  EXPECT_EQ(log[1]["failed_step"], "E");
  EXPECT_EQ(log[1]["chip"], "AT89C2051");
  EXPECT_EQ(log[1]["reason"], "ended by SIGTERM");
  EXPECT_EQ(log[1]["index"], 2);
  EXPECT_EQ(log[1]["run"], log[0]["run"]);

  // The log held by another program from the second chip on: a second's wait, then the line on
  // stderr, whole.
  ClearInterrupt();
  CloseChipLog();
  std::remove(Path("log.jsonl").c_str());
  WriteFile("log.jsonl", "");
  const int holder = ::open(Path("log.jsonl").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  asked = 0;
  Answer({{"", [holder] {
             ASSERT_EQ(::flock(holder, LOCK_EX), 0);
             RaiseInterrupt(SIGTERM);
           }}});
  EXPECT_EQ(Run(args), 128 + SIGTERM);
  ::close(holder);
  EXPECT_EQ(LogLines().size(), 1u) << err;
  const std::string said =
      "vemko: the log was held by another writer for a second; the chip's line: ";
  const size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  const size_t from = at + said.size();
  const Json line = Json::parse(err.substr(from, err.find('\n', from) - from));
  EXPECT_EQ(line["result"], "interrupted");
  EXPECT_EQ(line["steps"], "L");
  EXPECT_EQ(line["index"], 2);
}

// A signal while the chip's line waits for the log's lock: the line is written once, in its
// place, as the line of a chip the signal cut short.
TEST_F(ProductionRunTest, ASignalWhileTheLineWaitsForTheLockLeavesOneLine) {
  struct SignalInTheLockWait : SystemFileSystem {
    int Flock(int fd, int operation) override {
      if (operation == LOCK_EX) {
        RaiseInterrupt(SIGTERM);
        errno = EINTR;
        return -1;
      }
      return SystemFileSystem::Flock(fd, operation);
    }
  } fs;
  SetFileSystem(&fs);
  EXPECT_EQ(Run({"--log=log.jsonl", "--skip-ff", "*blinky.ihx", "-PLIEWV"}), 128 + SIGTERM);
  SetFileSystem(nullptr);
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["index"], 1);
  EXPECT_EQ(log[0]["result"], "interrupted");
  EXPECT_EQ(log[0]["steps"], "LIEWV");
}

TEST_F(ProductionRunTest, ALogThatCannotBeOpenedIsRefusedBeforeAnyChipWork) {
  std::string message;
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({"--log=nodir/log.jsonl", "-PE"}, o, error));
  EXPECT_EQ(ExitCodeOf([&] { StartOn(o.rest, o); }, &message), 1);
  EXPECT_NE(message.find("nodir/log.jsonl"), std::string::npos) << message;
  EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 0);
}

TEST_F(ProductionRunTest, AFileNameThatIsNotUtf8StaysValidJson) {
  // A lone 0xE9 byte is not valid UTF-8, and JSON text has to be. The log must therefore spell the
  // byte as the four characters \xE9, which the doubled backslash below stands for.
  const std::string name = "caf\xE9.ihx";
  WriteFile(name, TestData("Blinky.ihx"));
  EXPECT_EQ(Run({"--log=log.jsonl", "*" + name, "-PLEWV"}), 0);
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["image"]["name"], "caf\\xE9.ihx");
}

TEST_F(ProductionRunTest, ALogLineThatCannotBeWrittenFailsTheChip) {
  FilteredWrites failingWrites([](int, const void*, size_t) -> ssize_t { return -1; });
  SetFileSystem(&failingWrites);
  EXPECT_EQ(Run({"--log=log.jsonl", "*blinky.ihx", "-PLEWV"}), 1);
  EXPECT_NE(err.find("vemko: error 101: cannot write '"), std::string::npos) << err;
  EXPECT_NE(err.find("the chip's line is not in the log"), std::string::npos) << err;
  // A chip that failed already keeps its own reason in its result line.
  UseChip("none");
  Answer({});
  EXPECT_EQ(Run({"--repeat", "--log=log.jsonl", "-PI"}), 1);
  EXPECT_NE(err.find("vemko: chip 1: failed at I: chip not identified"), std::string::npos) << err;
}

// On a real port the log gives the widest PROG pulse of all the chip's W letters.
TEST_F(ProductionRunTest, TheWidestPulseOfEveryWIsLogged) {
  // The system holds the program up after one PROG fall of the first W only.
  struct HeldOnce : BoardPort {
    HeldOnce(SimBoard& b, VirtualClock& c) : BoardPort(b), clock(c) {}
    bool RealPort() const override { return true; }
    void AfterWrite(PortReg reg, uint8_t value, uint8_t old) override {
      const bool progFell = reg == PortReg::Data && (old & 2) && !(value & 2);
      if (progFell && board_.VppOn() && board_.Log().Count(SimOpKind::Program) == 10 && !held) {
        held = true;
        clock.Advance(90);
      }
    }
    VirtualClock& clock;
    bool held = false;
  } port(board, clock);
  UsePort(&port, 0x378);
  EXPECT_EQ(Run({"--log=log.jsonl", "*blinky.ihx", "-PLIEWVEWV"}), 0) << err;
  UsePort(&board, 0x378);
  EXPECT_TRUE(port.held);
  std::vector<Json> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_GE(log[0]["prog_pulse_max_us"].get<uint64_t>(), 90u) << log[0];
}

TEST_F(ProductionRunTest, SerialRefusalsTakeNoNumber) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"--serial=0x7FE,4", "--serial-file=serial.txt", "*blinky.ihx", "-PLEW"},
       "past the chip's 2048 bytes"},
      {{"--serial=0x10,2", "--serial-file=serial.txt", "*blinky.ihx", "-PLEW"},
       "in the serial number's place 0x0010-0x0011"},
      {{"--serial=0x7F0,1", "--serial-file=serial.txt", "*blinky.ihx", "-PLEW"},
       "does not fit 1 bytes as le"},
      {{"--serial=0x7F0,3,ascii", "--serial-file=serial.txt", "*blinky.ihx", "-PLEW"},
       "does not fit 3 bytes as ascii"},
  };
  for (const Case& c : cases) {
    board = SimBoard(SimChip::C2051);
    EXPECT_EQ(Run(c.args), 1) << c.why;
    EXPECT_NE(err.find("vemko: error: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_EQ(ReadFile("serial.txt"), "1000\n");
    EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 0) << c.why;
  }
}

TEST_F(ProductionRunTest, SerialFormatsGoIntoTheChip) {
  WriteFile("serial.txt", "1234\n");
  // BCD puts two digits in a byte, highest first, and fills up with zeros on the left: 1234 in
  // three bytes is 00 12 34. The step of 10 then leaves 1244 in the file.
  EXPECT_EQ(Run({"--serial=0x700,3,bcd", "--serial-file=serial.txt", "--serial-step=10",
                 "--skip-ff", "*blinky.ihx", "-PLEWV"}),
            0);
  EXPECT_EQ(board.Flash()[0x700], 0x00);
  EXPECT_EQ(board.Flash()[0x701], 0x12);
  EXPECT_EQ(board.Flash()[0x702], 0x34);
  EXPECT_EQ(ReadFile("serial.txt"), "1244\n");
  EXPECT_NE(err.find("vemko: serial: 1234 at 0x0700-0x0702 (bcd); image crc32 "), std::string::npos)
      << err;
}

TEST_F(ProductionRunTest, StartRefusals) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--repeat", "*blinky.ihx"}, "--repeat works on the batch words"},
      {{"--repeat", "-M"}, "--repeat works on the batch words"},
      {{"--serial=1,2", "--serial-file=s", "-C"}, "--serial works on the batch words"},
      {{"--repeat", "*blinky.ihx", "+copy.bin", "-PLWS"}, "the letter S"},
      {{"--repeat", "*/dev/stdin", "-PLW"}, "standard input"},
      {{"--repeat", "*/dev/fd/0", "-PLW"}, "standard input"},
      {{"--serial=1,2", "--serial-file=s", "*a", "-PWL"}, "needs an L before"},
      {{"--serial=1,2", "--serial-file=s", "*a", "-PEL"}, "needs an L before"},
      {{"--serial=1,2", "--serial-file=s", "*a", "-PLV"}, "needs an L before"},
      {{"--serial=1,2", "--serial-file=s", "*a", "-PXLW"}, "needs an L before"},
      // 12 V reaches a chip of a production run only after an I has held it against the first.
      {{"--repeat", "*a", "-PLEWV"}, "--repeat needs an I before the first E, as in -PLIEWV"},
      {{"--repeat", "*a", "-PLW", "-PI"}, "--repeat needs an I before the first W"},
      {{"--repeat", "-PX"}, "--repeat needs an I before the first X"},
      {{"--repeat", "*a", "-PLBWIV"}, "--repeat needs an I before the first W"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(c.args, o, error)) << error;
    error = PlanRefusal(ReadPlan(o.rest), o);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  for (const std::vector<std::string>& fine :
       {std::vector<std::string>{"--repeat", "*a", "-PLIEWV"},
        std::vector<std::string>{"--repeat", "-PI", "-PX"},
        std::vector<std::string>{"--repeat", "*a", "-PLV"},
        std::vector<std::string>{"--serial=1,2", "--serial-file=s", "*a", "-PIL", "-PEWV"},
        std::vector<std::string>{"--log=x", "*a"}}) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(fine, o, error)) << error;
    EXPECT_EQ(PlanRefusal(ReadPlan(o.rest), o), "");
  }
}

TEST_F(ProductionRunTest, LockAndSizeForThisRunLeaveTheSettingsFileAlone) {
  const std::string settings = ReadFile("vemko.cfg");
  EXPECT_EQ(Run({"--lock=rw", "--size=4096", "-PX"}), 0);
  EXPECT_TRUE(board.LockBit1());
  EXPECT_TRUE(board.LockBit2());
  EXPECT_EQ(State.McuSize, 4096);
  EXPECT_EQ(ReadFile("vemko.cfg"), settings);
  EXPECT_NE(err.find("vemko: settings: " + dir +
                     "/vemko.cfg: port 0x378, size 2048, protection none; for this run size "
                     "4096 (--size), protection rw (--lock)\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(Run({"+"}), 0);
  EXPECT_EQ(WithoutSettingsLine(err), "");
  EXPECT_NE(err.find("port 0x378, size 2048, protection none\n"), std::string::npos) << err;
  // The line says what the file holds, each protection by its word.
  for (const auto& [mode, word] : {std::pair{1, "write"}, std::pair{2, "rw"}}) {
    std::string held = settings;
    held[3] = static_cast<char>(mode);
    WriteFile("vemko.cfg", held);
    EXPECT_EQ(Run({"+"}), 0);
    EXPECT_NE(err.find(std::string("port 0x378, size 2048, protection ") + word + "\n"),
              std::string::npos)
        << err;
  }
}

// The serial place at the edges of each chip: the last byte, a place that runs past the end, the
// lengths 1 and 8, an ascii number with as many digits as the place has bytes. A place that fits
// takes the number into the chip; one that does not takes none and changes nothing.
TEST_F(ProductionRunTest, SerialPlacesAtTheEdgesOfEachChip) {
  struct Case {
    const char* chip;
    const char* place;
    Bytes bytes;  // the number 1000 as the chip gets it; empty: refused, no number
  } cases[] = {
      {"1051", "1023,1", {}},  // 1000 does not fit one byte
      {"1051", "1022,2", {0xE8, 0x03}},
      {"2051", "0x7FF,1,bcd", {}},
      {"2051", "0x7FE,2,bcd", {0x10, 0x00}},
      {"4051", "4092,4,ascii", {'1', '0', '0', '0'}},
      {"4051", "4095,1,ascii", {}},
      {"2051", "2040,8,be", {0, 0, 0, 0, 0, 0, 0x03, 0xE8}},
      {"2051", "2041,8", {}},  // past the chip's end
      {"1051", "1024,1", {}},
      {"2051", "0,1", {}},  // the firmware's first byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " --serial=" + c.place);
    UseChip(c.chip);
    WriteFile("serial.txt", "1000\n");
    const std::string size = std::to_string(board.Size());
    const int erasesBefore = board.Log().Count(SimOpKind::Erase);
    const int code = Run({"--size=" + size, std::string("--serial=") + c.place,
                          "--serial-file=serial.txt", "--skip-ff", "*blinky.ihx", "-PLEWV"});
    if (c.bytes.empty()) {
      EXPECT_EQ(code, 1) << err;
      EXPECT_EQ(ReadFile("serial.txt"), "1000\n");
      EXPECT_EQ(board.Log().Count(SimOpKind::Erase), erasesBefore);
      continue;
    }
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(ReadFile("serial.txt"), "1001\n");
    SerialPlace place;
    std::string error;
    ASSERT_TRUE(ParseSerialPlace(c.place, place, error)) << error;
    EXPECT_EQ(Bytes(board.Flash().begin() + place.address,
                    board.Flash().begin() + place.address + place.length),
              c.bytes);
  }
}

// The number is taken with the board down: the program may wait for the serial file's lock as
// long as another program holds it, and no person must wait for a chip at 12 V meanwhile.
class LockWaitWatch : public SystemFileSystem {
 public:
  LockWaitWatch(const SimBoard& board, int release) : board_(board), release_(release) {}
  int Flock(int fd, int operation) override {
    if (operation & (LOCK_NB | LOCK_UN)) return SystemFileSystem::Flock(fd, operation);
    controlWhileWaiting.push_back(board_.ControlRegister());
    if (SystemFileSystem::Flock(fd, operation | LOCK_NB) == 0) return 0;
    // Held by the other program: it lets go now, and the program waits till it has.
    ++waits;
    if (write(release_, "x", 1) != 1) ADD_FAILURE() << "the lock's holder cannot be told";
    return SystemFileSystem::Flock(fd, operation);
  }
  std::vector<uint8_t> controlWhileWaiting;
  int waits = 0;

 private:
  const SimBoard& board_;
  int release_;
};

TEST_F(ProductionRunTest, TheBoardIsDownWhileTheSerialLockIsWaitedFor) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Another program holding the lock until it is told to let go.
    const int fd = open("serial.txt.lock", O_RDONLY | O_CREAT, 0644);
    char c = 0;
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1 ||
        read(release[0], &c, 1) != 1)
      _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  LockWaitWatch watch(board, release[1]);
  SetFileSystem(&watch);
  Answer({{"", nullptr}, {"q", nullptr}});
  // An I first, so that the board has been powered before the number is taken.
  EXPECT_EQ(Run({"--repeat", "--serial=0x7FC,4", "--serial-file=serial.txt", "--skip-ff",
                 "*blinky.ihx", "-PLIEWV"}),
            0)
      << err;
  SetFileSystem(nullptr);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  EXPECT_EQ(watch.waits, 1);
  EXPECT_EQ(watch.controlWhileWaiting, (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_EQ(ReadFile("serial.txt"), "1002\n");
}

}  // namespace
}  // namespace vemko::test
