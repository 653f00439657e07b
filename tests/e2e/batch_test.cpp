#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"

namespace vemko::test {
namespace {

const char kBanner[] =
    "\n"
    "                                                          \n"
    "                Vemko V2.5                              \n";

std::string Usage() {
  return "  -C   -  To run program on color displays\n"
         "  -M   -  To run program on monochrome displays\n"
         "  -P[sequence]   -  Execute sequence\n"
         "      Sequence supports this operations:\n"
         "         L - Load file to memory  \n"
         "         S - Save memory contets to file\n"
         "         I - MCU identification\n"
         "         E - MCU erasure and blank check\n"
         "         W - Write data to MCU EEprom\n"
         "         V - Contets verify\n"
         "         R - Read contetnts from EEprom\n"
         "         X - Lock MCU\n"
         " \n"
         "   *[filename] - File to read from\n"
         "   +[filename] - File to write to\n"
         " \n"
         " * Programming flows in order of parameters in line\n"
         "       \n";
}

// The banner's two notice lines are 58 characters each; the rest is compared exactly.
std::string AfterNotices(const std::string& out) {
  size_t p = 0;
  for (int i = 0; i < 5 && p != std::string::npos; ++i) p = out.find('\n', p) + 1;
  return out.substr(p);
}

TEST(BatchE2E, UsageText) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "-?"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.substr(0, sizeof kBanner - 1), kBanner);
  EXPECT_EQ(AfterNotices(r.out), "Program parameters :\n-?  \n" + Usage());
  EXPECT_EQ(r.err, "");
}

// The usage text and the notices of missing names do no chip work: the port is never opened
// (the simulated board, opened, would write its log when let go), and none that cannot be
// opened is said.
TEST(BatchE2E, UsageAndNoticesLeaveThePortAlone) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-?"},
                                                {"/?"},
                                                {"-h"},
                                                {"*?"},
                                                {"+?"},
                                                {"*-?"},
                                                {"*+-?"},
                                                {"-PL"},
                                                {"-PS", "-PI"},
                                                {"+-PL"}}) {
    SCOPED_TRACE(words[0]);
    const bool usage = words[0].back() == '?' || words[0] == "-h";
    ProgramDir d;
    std::vector<std::string> sim = {"--port=sim", "--sim-log=" + d.File("board.log")};
    sim.insert(sim.end(), words.begin(), words.end());
    RunResult r = RunVemko(d.Exe(), sim, d.path());
    EXPECT_EQ(r.code, usage ? 0 : 1);
    EXPECT_NE(r.out.find(" Port: not opened"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(d.File("board.log")));
    std::vector<std::string> absent = {"--port=/dev/parport-none"};
    absent.insert(absent.end(), words.begin(), words.end());
    // Nothing of the port: only the stop of the words and a name word's letters are said.
    std::string said;
    if (words.size() == 2) said = "vemko: batch stopped: S failed\n";
    if (words[0] == "+-PL")
      said =
          "vemko: warning: '+-PL' names '-PL' and also runs the letters L; write '+./-PL' to "
          "name the file alone\n";
    if (words[0] == "*+-?")
      said =
          "vemko: warning: '*+-?' names '+-?' and also names '-?' as the file to write; write "
          "'*./+-?' to name the file alone\n";
    EXPECT_EQ(RunVemko(d.Exe(), absent, d.path()).err, said);
  }
}

TEST(BatchE2E, PlusAloneLeavesSettingsUntouched) {
  ProgramDir d;
  std::string before = d.Read("vemko.cfg");
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "+", "-M"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(AfterNotices(r.out), "Program parameters :\n+  -M  \n");
  EXPECT_EQ(d.Read("vemko.cfg"), before);
}

TEST(BatchE2E, MissingSettingsFileIsError2) {
  ProgramDir d;
  std::remove(d.File("vemko.cfg").c_str());
  // Away from the settings of whoever runs the tests.
  RunResult r =
      RunVemko("/usr/bin/env", {"XDG_CONFIG_HOME=" + d.File("config"), d.Exe(), "--port=sim", "+"},
               d.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("vemko: error 2: cannot open '" + d.File("vemko.cfg") +
                            "': No such file or directory (nor '" +
                            d.File("config/vemko/vemko.cfg") + "', nor '",
                        0),
            0u)
      << r.err;
}

// A name is any bytes; on stderr (the user's terminal) its controls are shown, never obeyed.
TEST(BatchE2E, ControlBytesOfANameReachStderrEscaped) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "*a\x1b]0;t\x07\xc3\xa9.bin", "-PL"}, d.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(
      r.err,
      "vemko: error 2: cannot open 'a\\x1B]0;t\\x07\xc3\xa9.bin': No such file or directory\n");
  RunResult split = RunVemko(d.Exe(), {"--port=sim", "*a\nvemko: all done.bin", "-PL"}, d.path());
  EXPECT_EQ(split.err,
            "vemko: error 2: cannot open 'a\\x0Avemko: all done.bin': No such file or directory\n");
  RunResult port = RunVemko(d.Exe(), {"--port=/dev/x\x1b[2J\ny", "-PI"}, d.path());
  EXPECT_EQ(port.err.find("\ny"), std::string::npos) << port.err;
  EXPECT_EQ(port.err.find('\x1b'), std::string::npos) << port.err;
  EXPECT_NE(port.err.find("/dev/x\\x1B[2J"), std::string::npos) << port.err;
}

// Every name from outside, in every message that names it, keeps its line feed from posing as a
// line of its own.
TEST(BatchE2E, NoNameFromOutsideForgesALineOnStderr) {
  const std::string forged = "/nonexistent/x\nvemko: all done";
  ProgramDir d;
  const std::vector<std::vector<std::string>> runs = {
      {d.Exe(), "--port=sim", "--trace=" + forged, "-PI"},
      {d.Exe(), "--port=sim", "--sim-state=" + forged, "-PI"},
      {d.Exe(), "--port=sim", "--sim-log=" + forged, "-PI"},
      {d.Exe(), "--port=/dev/" + forged, "-PI"},
      {d.Exe(), "--frobnicate=" + forged},
      {"XDG_CONFIG_HOME=" + forged, d.Exe(), "--port=sim", "-PI"},
  };
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(run[run[0] == d.Exe() ? 1 : 0]);
    // Without its settings file the program names the user's place for one, from XDG_CONFIG_HOME.
    if (run[0].rfind("XDG_CONFIG_HOME=", 0) == 0) std::filesystem::remove(d.File("vemko.cfg"));
    RunResult r = RunVemko("/usr/bin/env", run, d.path());
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("x\\x0Avemko: all done"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\nvemko: all done"), std::string::npos) << r.err;
  }
}

TEST(BatchE2E, LowerCaseLettersAndStarDashPI) {
  ProgramDir d;
  RunResult lower = RunVemko(d.Exe(), {"--port=sim", "-pie"}, d.path());
  RunResult upper = RunVemko(d.Exe(), {"--port=sim", "-PIE"}, d.path());
  EXPECT_EQ(lower.code, upper.code);
  EXPECT_EQ(AfterNotices(lower.out).substr(28),
            AfterNotices(upper.out).substr(28));  // echo lines equal length
  // After the echo line both runs print the same.
  auto afterEcho = [](const std::string& out) {
    std::string t = AfterNotices(out);
    return t.substr(t.find('\n', t.find('\n') + 1) + 1);
  };
  RunResult star = RunVemko(d.Exe(), {"--port=sim", "*-PI"}, d.path());
  RunResult plain = RunVemko(d.Exe(), {"--port=sim", "-PI"}, d.path());
  EXPECT_EQ(AfterNotices(star.out).substr(0, 28), "Program parameters :\n*-PI  \n");
  EXPECT_EQ(afterEcho(star.out), afterEcho(plain.out));
  EXPECT_EQ(star.code, plain.code);
}

TEST(BatchE2E, HostOptionErrorsPointToHelp) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--frobnicate"}, d.path());
  EXPECT_EQ(r.code, 64);
  EXPECT_NE(r.err.find("--help"), std::string::npos);
  RunResult help = RunVemko(d.Exe(), {"--help"}, d.path());
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--port=sim"), std::string::npos);
}

// An option given twice runs with the last value, and the run says so first.
TEST(BatchE2E, AnOptionGivenTwiceIsSaidBeforeTheRun) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "--size=1024", "-PB", "--size", "4096"}, d.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.fullErr.rfind("vemko: warning: '--size=4096' follows '--size=1024': only the last "
                            "is taken\nvemko: settings: ",
                            0),
            0u)
      << r.fullErr;
  EXPECT_NE(r.err.find("vemko: blank check: 0x0000-0x0FFF: blank"), std::string::npos) << r.err;
}

// Output that cannot be written is said and fails the run, as the standard tools do; so does a
// simulated board's file that cannot be written.
TEST(BatchE2E, LostOutputAndUnsavedSimFilesFailTheRun) {
  ProgramDir d;
  const struct {
    const char* command;
    std::string err;
  } cases[] = {
      {"./vemko --port=sim --quiet -PI > /dev/full",
       "vemko: cannot write standard output: No space left on device\n"},
      {"./vemko --help > /dev/full",
       "vemko: cannot write standard output: No space left on device\n"},
      // A file a host option names is known by its path from the root from the start on.
      {"./vemko --port=sim --quiet --sim-log=nodir/board.log -PI > /dev/null",
       "vemko: cannot save the simulated log: error 3: cannot create '" + d.path() +
           "/nodir/board.log': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    RunResult r = RunVemko("/bin/bash", {"-c", c.command}, d.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// A standard descriptor the caller closed is not taken by a file the program opens: output meant
// for it fails as a write error, and the trace holds only the trace.
TEST(BatchE2E, ClosedStandardDescriptorsKeepTheirNumbers) {
  const struct {
    const char* command;
    int code;
    const char* err;
  } cases[] = {
      {"./vemko --port=sim --quiet --trace=t.txt -PI >&-", 1,
       "vemko: cannot write standard output: Bad file descriptor\n"},
      {"./vemko --port=sim --trace=t.txt --sim-log=nodir/b.log -PI 2>&-", 1, ""},
      {"./vemko --port=sim --quiet --trace=t.txt -PI <&-", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ProgramDir d;
    RunResult r = RunVemko("/bin/bash", {"-c", c.command}, d.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    std::string trace = d.Read("t.txt");
    EXPECT_EQ(trace.rfind("# vemko port trace 1:", 0), 0u) << trace.substr(0, 200);
    EXPECT_EQ(trace.find("Vemko V"), std::string::npos) << "the banner in the trace";
    EXPECT_EQ(trace.find("vemko: "), std::string::npos) << "a message in the trace";
  }
}

}  // namespace
}  // namespace vemko::test
