// The bash completion (data/vemko.bash-completion), driven in a non-interactive bash as
// bash-completion calls it: COMP_LINE and COMP_POINT set, the function run, COMPREPLY read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace vemko::test {
namespace {

namespace fs = std::filesystem;

// Argument 1 is the completion script, shifted away once sourced, so that the arguments left are
// the command lines to complete. COMP_POINT is the length of the line, which puts the cursor at
// its end. Each line's replies come out one to a row and are closed by a "--" row. COMPREPLY is
// not cleared between lines, so _vemko has to set it anew each time, or old replies would show
// under the next line.
const char kDriver[] = R"(source "$1" || exit 1
shift
complete -p vemko || exit 1
for line in "$@"; do
  COMP_LINE=$line COMP_POINT=${#line}
  _vemko
  printf '%s\n' "${COMPREPLY[@]}"
  echo '--'
done
)";

// The replies for each line, in order; the first entry is what `complete -p vemko` printed.
std::vector<std::vector<std::string>> Complete(const std::vector<std::string>& lines,
                                               const std::string& cwd) {
  // After -c and its script, bash takes the next word as $0; "bash" fills that place so that the
  // completion file arrives as $1.
  std::vector<std::string> args = {"-c", kDriver, "bash",
                                   std::string(VEMKO_SOURCE_DIR) + "/data/vemko.bash-completion"};
  args.insert(args.end(), lines.begin(), lines.end());
  RunResult r = RunVemko("/bin/bash", args, cwd);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::vector<std::string>> replies(1);
  std::istringstream out(r.out);
  std::string first;
  std::getline(out, first);
  replies[0].push_back(first);
  // Opens the group of the first line. Each "--" then opens another, so one empty group is left
  // over at the end: two lines make 1 + 1 + 2 = 4 groups, and dropping the last leaves the 3
  // wanted.
  replies.emplace_back();
  for (std::string l; std::getline(out, l);) {
    // A reply that was itself "--" would be taken for the end of its group.
    if (l == "--") {
      // With COMPREPLY empty, printf still prints one blank row. Skipping blank rows turns that
      // into an empty group, which is how "no replies" reaches the tests.
      replies.emplace_back();
    } else if (!l.empty()) {
      replies.back().push_back(l);
    }
  }
  replies.pop_back();
  EXPECT_EQ(replies.size(), lines.size() + 1) << r.out;
  // The check above does not stop the test, so the size is forced: callers index up to
  // lines.size() even when bash gave up early.
  replies.resize(lines.size() + 1);
  return replies;
}

using Replies = std::vector<std::string>;

TEST(Completion, HostOptionsTheirValuesAndBatchLetters) {
  Replies ports = {"sim", "direct"};
  // The printer ports depend on the machine, so the expected list is built from /dev. The order of
  // a directory listing is unspecified and the replies are compared in order, hence the sort.
  std::vector<std::string> devices;
  for (const auto& e : fs::directory_iterator("/dev"))
    if (e.path().filename().string().rfind("parport", 0) == 0) devices.push_back(e.path());
  std::sort(devices.begin(), devices.end());
  ports.insert(ports.end(), devices.begin(), devices.end());

  struct Case {
    std::string line;
    Replies want;
  };
  // After '=' bash replaces only what follows it, so that is what comes back.
  const std::vector<Case> cases = {
      {"vemko --p", {"--port="}},
      {"vemko --sim", {"--sim-chip=", "--sim-state=", "--sim-tray=", "--sim-fault=", "--sim-log="}},
      {"vemko --sim-tray=:locked-rw:1", {"1051"}},
      {"vemko --sim-tray=tmp,:no", {"none"}},
      {"vemko --sim-tray tm", {"tmp"}},
      {"vemko --port=", ports},
      {"vemko --port ", ports},
      {"vemko --port=s", {"sim"}},
      {"vemko --sim-chip=", {"1051", "2051", "4051", "none"}},
      {"vemko --sim-chip 4", {"4051"}},
      {"vemko --sim-fault=", {"stuck:", "slow:", "busy", "noerase"}},
      {"vemko --erase=", {"auto", "always"}},
      {"vemko --self-test=", {"vpp"}},
      {"vemko --lock=", {"none", "write", "rw"}},
      {"vemko --save-format ", {"raw", "ihex"}},
      {"vemko --size ", {"1024", "2048", "4096"}},
      {"vemko --se",
       {"--serial=", "--serial-file=", "--serial-step=", "--self-test", "--self-test="}},
      {"vemko --sim-chip=8", {}},
      {"vemko -P", {"-PL", "-PS", "-PI", "-PE", "-PW", "-PV", "-PR", "-PX", "-PB"}},
      {"vemko -PLIEW",
       {"-PLIEWL", "-PLIEWS", "-PLIEWI", "-PLIEWE", "-PLIEWW", "-PLIEWV", "-PLIEWR", "-PLIEWX",
        "-PLIEWB"}},
      {"vemko --update -pi",
       {"-piL", "-piS", "-piI", "-piE", "-piW", "-piV", "-piR", "-piX", "-piB"}},
      {"vemko --color=", {"auto", "always", "never"}},
      // Inside an open quote bash replaces all that follows the quote, breaks and all.
      {"vemko '--color=al", {"--color=always"}},
      {"vemko \"--sim-chip=1", {"--sim-chip=1051"}},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  auto replies = Complete(lines, "/");
  EXPECT_EQ(replies[0], Replies{"complete -F _vemko vemko"});
  // Shifted by one, as entry 0 is the registration line.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(replies[i + 1], cases[i].want) << cases[i].line;
}

TEST(Completion, ImageAndOutputFileNames) {
  ProgramDir d;
  d.Write("blinky.bin", "x");
  d.Write("blinky.ihx", "x");
  d.Write("other.bin", "x");
  fs::create_directory(d.File("images"));
  d.Write("images/chip.bin", "x");
  auto replies =
      Complete({"vemko *bl", "vemko -PLW *images/", "vemko +o", "vemko --trace=oth",
                "vemko --sim-state bl", "vemko *nothing", "vemko \\*blinky.", "vemko '*images/c",
                "vemko -PLW \"+ot", "vemko --trace='oth", "vemko --sim-state \"bl"},
               d.path());
  // Takes a copy, so that only the set of file names counts and not the order they came in.
  auto sorted = [](Replies r) {
    std::sort(r.begin(), r.end());
    return r;
  };
  EXPECT_EQ(sorted(replies[1]), (Replies{"*blinky.bin", "*blinky.ihx"}));
  EXPECT_EQ(replies[2], Replies{"*images/chip.bin"});
  EXPECT_EQ(replies[3], Replies{"+other.bin"});
  EXPECT_EQ(replies[4], Replies{"other.bin"});
  // The * and + above belong to the word and come back with the name; a value in a word of its own
  // comes back bare.
  EXPECT_EQ(sorted(replies[5]), (Replies{"blinky.bin", "blinky.ihx"}));
  EXPECT_EQ(replies[6], Replies{});
  // As bash left a name it completed before: the * quoted.
  EXPECT_EQ(sorted(replies[7]), (Replies{"*blinky.bin", "*blinky.ihx"}));
  // A word begun with a quote, as a user quotes a * against the shell's own expansion: bash
  // replaces what follows the quote and closes it.
  EXPECT_EQ(replies[8], Replies{"*images/chip.bin"});
  EXPECT_EQ(replies[9], Replies{"+other.bin"});
  EXPECT_EQ(replies[10], Replies{"other.bin"});
  EXPECT_EQ(sorted(replies[11]), (Replies{"blinky.bin", "blinky.ihx"}));
}

// Every host option that --help names is offered after "--".
TEST(Completion, OffersEveryHostOptionOfHelp) {
  ProgramDir d;
  RunResult help = RunVemko(d.Exe(), {"--help"}, d.path());
  ASSERT_EQ(help.code, 0) << help.err;
  Replies offered = Complete({"vemko --"}, "/")[1];
  // Group 2 is the name alone, ending before any "=": "--port=sim" gives "--port", which the
  // offered "--port=" satisfies.
  static const std::regex kOption(R"((^|[ ,])(--[a-z][a-z0-9-]*))");
  int options = 0;
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), kOption);
       it != std::sregex_iterator(); ++it, ++options) {
    std::string name = (*it)[2];
    bool found = std::any_of(offered.begin(), offered.end(),
                             [&](const std::string& o) { return o == name || o == name + "="; });
    EXPECT_TRUE(found) << name << " is not offered";
  }
  // Without this, a help text in which the pattern finds nothing would pass. Matches are counted,
  // so a name mentioned twice counts twice.
  EXPECT_GE(options, 10) << help.out;
}

}  // namespace
}  // namespace vemko::test
