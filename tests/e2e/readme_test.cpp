// The README's console sessions, run as written from the top of a checkout: every "$ " line of
// a ```console block is a shell command, and the lines after it are what it prints on stdout
// from "Program parameters :" on (the README leaves the banner out). The sessions run one after
// the other in one directory, so a later one sees the files an earlier one left.
#include <gtest/gtest.h>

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
  int line = 0;  // where the command stands in README.md
  std::string command;
  std::string expected;
};

std::vector<Session> ReadmeSessions() {
  std::ifstream f(std::string(VEMKO_SOURCE_DIR) + "/README.md");
  std::vector<Session> sessions;
  bool inConsole = false;
  int number = 0;
  for (std::string line; std::getline(f, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      inConsole = !inConsole && line == "```console";
      continue;
    }
    if (!inConsole) continue;
    if (line.rfind("$ ", 0) == 0) {
      sessions.push_back({number, line.substr(2), ""});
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

TEST(ReadmeE2E, ConsoleSessionsPrintWhatTheReadmeShows) {
  std::vector<Session> sessions = ReadmeSessions();
  ASSERT_GE(sessions.size(), 3u) << "README.md has no ```console sessions";

  // The commands say build/vemko and tests/data/...: a copy of both, so that nothing a session
  // writes reaches the build or the sources.
  namespace fs = std::filesystem;
  ProgramDir program;
  ProgramDir work;
  fs::create_directory_symlink(program.path(), work.File("build"));
  fs::create_directories(work.File("tests"));
  fs::copy(std::string(VEMKO_TESTDATA_DIR), work.File("tests/data"), fs::copy_options::recursive);
  for (const Session& s : sessions) {
    RunResult r = RunVemko("/bin/sh", {"-c", s.command}, work.path());
    // A session that shows a failure says so with `|| echo`, so each one ends well as a whole.
    EXPECT_EQ(r.code, 0) << "README.md line " << s.line << ": " << s.command
                         << "\nstderr: " << r.err;
    EXPECT_EQ(AsShown(r.out), Trimmed(s.expected))
        << "README.md line " << s.line << ": " << s.command << "\nstderr: " << r.err;
  }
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
