// --help and the manual page describe the same host options and exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shell/host_options.h"

namespace vemko {
namespace {

std::string ManualSource() {
  std::ifstream f(std::string(VEMKO_SOURCE_DIR) + "/docs/vemko.1");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The text of one man(7) line as it reads: font macros' arguments joined, font escapes and
// the escaped hyphen resolved. Enough for the option and status lines of this page.
std::string Plain(std::string line) {
  static const std::regex kJoined(R"(^\.(BI|IB|BR|RB|IR|RI)\s+)");
  static const std::regex kSingle(R"(^\.(B|I)\s+)");
  if (std::regex_search(line, kJoined)) {
    line = std::regex_replace(line, kJoined, "");
    line = std::regex_replace(line, std::regex(R"(\s+)"), "");
  } else {
    line = std::regex_replace(line, kSingle, "");
  }
  line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
  line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
  return line;
}

// The lines of the section named title, as plain text.
std::string Section(const std::string& manual, const std::string& title) {
  std::istringstream in(manual);
  std::string line, out;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH ", 0) == 0)
      inside = line == ".SH " + title;
    else if (inside)
      out += Plain(line) + "\n";
  }
  return out;
}

std::set<std::string> Matches(const std::string& text, const std::regex& re, int group = 0) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    found.insert((*it)[group]);
  return found;
}

const std::regex kOptionName(R"(--[a-z][a-z-]*)");
const std::regex kOptionWithValue(R"(--[a-z][a-z-]*=[^\s,;]+)");

TEST(Manual, NamesTheSameHostOptionsAsHelp) {
  std::string manual = ManualSource();
  ASSERT_FALSE(manual.empty()) << "docs/vemko.1 not found";
  std::string help = kHostHelpText;

  // Example command lines of other programs (sdcc) carry their own options.
  std::string plainManual;
  std::istringstream in(manual);
  bool example = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".EX" || line == ".EE") example = line == ".EX";
    if (example && line != ".EX" && line.rfind("vemko ", 0) != 0) continue;
    plainManual += Plain(line) + "\n";
  }
  std::set<std::string> names = Matches(help, kOptionName);
  EXPECT_EQ(names, Matches(plainManual, kOptionName));
  EXPECT_TRUE(names.count("--port") && names.count("--help") && names.count("--test-screen"))
      << help;

  // Each option with its values, as the two list them.
  std::set<std::string> forms = Matches(help, kOptionWithValue);
  EXPECT_EQ(forms, Matches(Section(manual, "HOST OPTIONS"), kOptionWithValue));
  EXPECT_TRUE(forms.count("--port=sim")) << help;
}

TEST(Manual, ListsTheSameExitStatusesAsHelp) {
  std::string help = kHostHelpText;
  size_t start = help.find("Exit codes:");
  ASSERT_NE(start, std::string::npos);
  std::set<std::string> inHelp =
      Matches(help.substr(start), std::regex(R"((?:^|[:;,]\s*|\n)(\d+(?:\+N)?) [a-z])"), 1);

  // In the manual each status is the tag of a .TP entry.
  std::string manual = ManualSource();
  std::set<std::string> inManual;
  std::istringstream in(manual);
  bool inside = false, tag = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) inside = line == ".SH EXIT STATUS";
    if (!inside) continue;
    if (tag) inManual.insert(Plain(line));
    tag = line == ".TP";
  }
  EXPECT_EQ(inHelp, inManual);
  EXPECT_TRUE(inHelp.count("0") && inHelp.count("64") && inHelp.count("128+N"));
}

TEST(Manual, ListsTheSameSequenceLettersInTheSameOrderAsHelp) {
  // In --help the letters follow the -PLETTERS line, each as "L load", "S save" ...
  std::string help = kHostHelpText;
  size_t start = help.find("-PLETTERS");
  size_t end = help.find("Host options:");
  ASSERT_NE(start, std::string::npos);
  std::string block = help.substr(start, end - start);
  std::string inHelp;
  static const std::regex kLetter(R"((?:^|[:,]\s+|\n\s+)([A-Z]) [a-z])");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), kLetter);
       it != std::sregex_iterator(); ++it)
    inHelp += (*it)[1].str();

  // In the manual each letter is the bold tag of a .TP entry under -P.
  std::istringstream in(ManualSource());
  std::string inManual;
  bool inside = false, tag = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".BI \\-P", 0) == 0) inside = true;
    if (inside && line.rfind(".RE", 0) == 0) break;
    if (inside && tag && std::regex_match(line, std::regex(R"(\.B [A-Z])")))
      inManual += line.back();
    tag = line.rfind(".TP", 0) == 0;
  }
  EXPECT_EQ(inHelp, "LSIEWVRXB");
  EXPECT_EQ(inManual, inHelp);
}

}  // namespace
}  // namespace vemko
