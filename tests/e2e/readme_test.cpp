// The README's console sessions, run as written from the top of a checkout: every "$ " line of
// a ```console block is a shell command, and the lines after it are what it prints on stdout
// from "Program parameters :" on (the README leaves the banner out). The sessions run one after
// the other in one directory, so a later one sees the files an earlier one left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "shell/host_options.h"

namespace vemko::test {
namespace {

struct Session {
  int line = 0;   // where the command stands in README.md
  int block = 0;  // which ```console block it is in, counted from 1
  std::string command;
  std::string expected;
};

std::vector<Session> ReadmeSessions() {
  std::ifstream f(std::string(VEMKO_SOURCE_DIR) + "/README.md");
  std::vector<Session> sessions;
  bool inConsole = false;
  int number = 0, blocks = 0;
  for (std::string line; std::getline(f, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      inConsole = !inConsole && line == "```console";
      blocks += inConsole;
      continue;
    }
    if (!inConsole) continue;
    if (line.rfind("$ ", 0) == 0) {
      sessions.push_back({number, blocks, line.substr(2), ""});
    } else if (!sessions.empty()) {
      sessions.back().expected += line + "\n";
    }
  }
  return sessions;
}

// Text as a reader sees it in the README: trailing blanks of each line and blank lines at the
// end dropped.
std::string Trimmed(const std::string& text) {
  std::istringstream in(text);
  std::string shown;
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    shown += line + "\n";
  }
  while (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\n\n") == 0) shown.pop_back();
  return shown == "\n" ? "" : shown;
}

// Output from the parameter echo on, without the settings line, whose file name is the
// reader's own (the README says it leaves that line out).
std::string AsShown(std::string out) {
  out = WithoutSettingsLine(out);
  size_t start = out.find("Program parameters :");
  return Trimmed(start == std::string::npos ? out : out.substr(start));
}

// The commands say build/vemko and tests/data/...: a working directory with a copy of both, so
// that nothing a session writes reaches the build or the sources.
class ReadmeCheckout {
 public:
  ReadmeCheckout() {
    namespace fs = std::filesystem;
    fs::create_directory_symlink(program_.path(), work_.File("build"));
    fs::create_directories(work_.File("tests"));
    fs::copy(std::string(VEMKO_TESTDATA_DIR), work_.File("tests/data"),
             fs::copy_options::recursive);
  }
  const ProgramDir& program() const { return program_; }
  const ProgramDir& work() const { return work_; }

 private:
  ProgramDir program_, work_;
};

// Runs the session's command line (args for exe, the last one the command) and checks it ends
// well and prints what the README shows.
void ExpectAsShown(const Session& s, const std::string& exe, const std::vector<std::string>& args,
                   const std::string& cwd) {
  RunResult r = RunVemko(exe, args, cwd);
  // A session that shows a failure says so with `|| echo`, so each one ends well as a whole.
  EXPECT_EQ(r.code, 0) << "README.md line " << s.line << ": " << s.command << "\nstderr: " << r.err;
  EXPECT_EQ(AsShown(r.out), Trimmed(s.expected))
      << "README.md line " << s.line << ": " << s.command << "\nstderr: " << r.err;
}

TEST(ReadmeE2E, ConsoleSessionsPrintWhatTheReadmeShows) {
  std::vector<Session> sessions = ReadmeSessions();
  ASSERT_GE(sessions.size(), 3u) << "README.md has no ```console sessions";
  ReadmeCheckout checkout;
  for (const Session& s : sessions)
    ExpectAsShown(s, "/bin/sh", {"-c", s.command}, checkout.work().path());
}

// The production example, several programs sharing one serial file and one log, as a user who is
// not root and owns nothing of the program's: what that example does is what any user gets.
TEST(ReadmeE2E, TheProductionExampleRunsAsAnotherUser) {
  const std::string why = WhyNotAsNobody();
  if (!why.empty()) GTEST_SKIP() << why;
  std::vector<Session> sessions = ReadmeSessions();
  auto withLog = std::find_if(sessions.begin(), sessions.end(), [](const Session& s) {
    return s.command.find("--log=") != std::string::npos;
  });
  ASSERT_NE(withLog, sessions.end()) << "README.md shows no run with --log";
  ReadmeCheckout checkout;
  ASSERT_EQ(chmod(checkout.program().path().c_str(), 0755), 0);
  ASSERT_EQ(chown(checkout.work().path().c_str(), kNobody, kNobody), 0);
  const mode_t oldMask = umask(022);
  int run = 0;
  for (const Session& s : sessions) {
    if (s.block != withLog->block) continue;
    ++run;
    const std::string& home = checkout.work().path();
    ExpectAsShown(s, "/usr/bin/env", AsNobody(home, "/bin/sh", {"-c", s.command}), home);
  }
  umask(oldMask);
  EXPECT_GE(run, 2);
}

TEST(ReadmeE2E, NamesEveryHostOptionOfHelp) {
  std::ifstream f(std::string(VEMKO_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << f.rdbuf();
  std::string help = kHostHelpText;
  static const std::regex kOption(R"(--[a-z][a-z-]*(=sim|=direct|=/dev/parportN)?)");
  int options = 0;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), kOption);
       it != std::sregex_iterator(); ++it, ++options)
    EXPECT_NE(readme.str().find(std::string("`").append(it->str())), std::string::npos)
        << it->str();
  EXPECT_GE(options, 6) << help;
}

}  // namespace
}  // namespace vemko::test
