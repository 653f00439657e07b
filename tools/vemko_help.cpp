// vemko-help: writes the program's scrambled help file from a plain text source, and dumps a
// help file back to that text.
//
// The source is UTF-8 text in code page 437's characters:
//   @header <text>   the file's first record, never shown (optional, before the first page)
//   @page <n>        starts page n; pages are numbered 0, 1, 2 ... in order
//   any other line   a text line of the current page, at most 59 characters
// Lines before "@header" or the first "@page" that start with "#" are comments. A page shorter
// than the viewer's 12 rows is filled up with empty lines, so that its end marker never shows.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "ui/help.h"
#include "ui/text_page.h"

namespace {

using namespace vemko;

constexpr int kViewerRows = 12;

struct Source {
  std::string header = "Vemko help file";
  std::vector<std::vector<std::string>> pages;
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "vemko-help: " << message << "\n";
  std::exit(1);
}

[[noreturn]] void FailAt(const std::string& file, int line, const std::string& message) {
  Fail(file + ":" + std::to_string(line) + ": " + message);
}

int CountOf(const std::string& s, char c) {
  int n = 0;
  for (char x : s) n += x == c;
  return n;
}

// The line in code page 437, or a refusal naming the line.
std::string ToCp437(const std::string& utf8, const std::string& file, int lineNo) {
  for (char c : utf8)
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      FailAt(file, lineNo, "control character in the text (tabs included); use blanks");
  std::string cp = Cp(utf8);
  // Cp gives '?' for every character that code page 437 lacks.
  if (CountOf(cp, '?') != CountOf(utf8, '?'))
    FailAt(file, lineNo, "a character that code page 437 does not have");
  return cp;
}

Source ParseSource(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail("cannot open '" + file + "': " + std::strerror(errno));
  Source src;
  std::string line;
  int lineNo = 0;
  bool headerSeen = false;
  int pageStartLine = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("@page", 0) == 0) {
      std::string number = line.substr(5);
      size_t first = number.find_first_not_of(' ');
      number = first == std::string::npos ? "" : number.substr(first);
      if (number != std::to_string(src.pages.size()))
        FailAt(
            file, lineNo,
            "expected \"@page " + std::to_string(src.pages.size()) + "\" (pages go 0, 1, 2 ...)");
      src.pages.emplace_back();
      pageStartLine = lineNo;
      continue;
    }
    if (src.pages.empty()) {
      if (line.rfind("@header ", 0) == 0 && !headerSeen) {
        src.header = ToCp437(line.substr(8), file, lineNo);
        if (src.header.size() > static_cast<size_t>(kHelpLineMax))
          FailAt(file, lineNo, "the header is longer than 59 characters");
        if (src.header == kPageEndMarker) FailAt(file, lineNo, "the header must not read \"qq\"");
        headerSeen = true;
      } else if (!line.empty() && line[0] != '#') {
        FailAt(file, lineNo, "text before the first \"@page 0\"");
      }
      continue;
    }
    std::string text = ToCp437(line, file, lineNo);
    if (text.size() > static_cast<size_t>(kHelpLineMax))
      FailAt(file, lineNo,
             "line is " + std::to_string(text.size()) +
                 " characters long; a help line holds at most " + std::to_string(kHelpLineMax));
    if (text == kPageEndMarker)
      FailAt(file, lineNo, "a line reading \"qq\" would end the page there");
    auto& page = src.pages.back();
    if (page.size() == static_cast<size_t>(kHelpPageMax))
      FailAt(file, lineNo,
             "page " + std::to_string(src.pages.size() - 1) + " (from line " +
                 std::to_string(pageStartLine) + ") has more than " + std::to_string(kHelpPageMax) +
                 " lines");
    page.push_back(text);
  }
  if (src.pages.empty()) Fail(file + ": no pages (a page starts with \"@page 0\")");
  return src;
}

void AppendRecord(std::string& bytes, const std::string& text) {
  uint8_t record[kHelpRecordSize];
  MakeHelpRecord(text, record);
  bytes.append(reinterpret_cast<const char*>(record), kHelpRecordSize);
}

// Writes beside the target and renames, so that a failed build leaves no half file behind.
void WriteWhole(const std::string& file, const std::string& bytes) {
  std::string temp = file + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) Fail("cannot create '" + temp + "': " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail("cannot write '" + temp + "'");
  }
  if (std::rename(temp.c_str(), file.c_str()) != 0)
    Fail("cannot rename '" + temp + "' to '" + file + "': " + std::strerror(errno));
}

int Build(const std::string& sourceFile, const std::string& helpFile) {
  Source src = ParseSource(sourceFile);
  std::string bytes;
  AppendRecord(bytes, src.header);
  for (auto& page : src.pages) {
    while (page.size() < static_cast<size_t>(kViewerRows)) page.emplace_back();
    for (const std::string& text : page) AppendRecord(bytes, text);
    AppendRecord(bytes, kPageEndMarker);
  }
  WriteWhole(helpFile, bytes);
  return 0;
}

int Dump(const std::string& helpFile, std::ostream& out) {
  std::ifstream in(helpFile, std::ios::binary);
  if (!in) Fail("cannot open '" + helpFile + "': " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  size_t records = bytes.size() / kHelpRecordSize;
  if (records == 0) Fail(helpFile + ": no header record");
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  out << "@header " << Cp437StringToUtf8(HelpRecordText(data)) << "\n";
  int page = 0;
  bool open = false;
  for (size_t i = 1; i < records; ++i) {
    std::string text = HelpRecordText(data + i * kHelpRecordSize);
    if (!open) out << "@page " << page << "\n";
    open = true;
    if (text == kPageEndMarker) {
      ++page;
      open = false;
      continue;
    }
    out << Cp437StringToUtf8(text) << "\n";
  }
  if (open) std::cerr << "vemko-help: " << helpFile << ": the last page has no end marker\n";
  if (bytes.size() % kHelpRecordSize != 0)
    std::cerr << "vemko-help: " << helpFile << ": ends inside a record\n";
  return 0;
}

void Usage() {
  std::cerr << "usage: vemko-help build <help.txt> <vemkoeng.hlp>\n"
               "       vemko-help dump <vemkoeng.hlp> [<help.txt>]\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
  if (args.size() == 2 && args[0] == "dump") return Dump(args[1], std::cout);
  if (args.size() == 3 && args[0] == "dump") {
    std::ostringstream text;
    Dump(args[1], text);
    WriteWhole(args[2], text.str());
    return 0;
  }
  Usage();
}
