#include "ui/help.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "state/program_dir.h"
#include "state/state.h"
#include "ui/text_page.h"

namespace vemko {

const char HelpKey[] = "ujzPdeIgxLdGncfBAepfJBdKhoOOLdKLzdocJ";
static_assert(sizeof HelpKey - 1 == 37);

namespace {

// What the viewer shows of a help line, and how many entries a page loads (its marker included).
constexpr size_t kHelpShownWidth = 50;
constexpr size_t kHelpEntriesMax = kHelpPageMax + 1;

// The next record's text; false at the end of the file (a cut-off last record counts as its end).
bool ReadHelpLine(File& file, std::string& text) {
  uint8_t record[kHelpRecordSize];
  int got = 0;
  Error err;
  if (!ReadRecords(file, record, 1, &got, &err)) Fatal(err);
  if (got != 1) return false;
  text = HelpRecordText(record);
  return true;
}

}  // namespace

std::string Descramble(const std::string& text, const std::string& key) {
  size_t m = key.size();
  if (m == 0) return text;
  std::string out = text;
  for (size_t i = 1; i <= out.size(); ++i) {
    size_t letter = i % m;
    uint8_t k = letter != 0 ? static_cast<uint8_t>(key[letter - 1]) : static_cast<uint8_t>(m);
    out[i - 1] = static_cast<char>(static_cast<uint8_t>(out[i - 1]) ^ k);
  }
  return out;
}

std::string HelpRecordText(const uint8_t* record) {
  int length = std::min<int>(record[0], kHelpLineMax);
  return Descramble(std::string(reinterpret_cast<const char*>(record + 1), length), HelpKey);
}

void MakeHelpRecord(const std::string& text, uint8_t* record) {
  std::string scrambled = Descramble(text.substr(0, kHelpLineMax), HelpKey);
  std::memset(record, 0, kHelpRecordSize);
  record[0] = static_cast<uint8_t>(scrambled.size());
  // A counted record, not a C string: no terminating zero.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(record + 1, scrambled.data(), scrambled.size());
}

std::string HelpPath() {
  return ExeDirectory() + "vemkoeng.hlp";
}

void ShowHelp() {
  std::vector<std::string> lines;
  // Read-only: an installed help file belongs to the system, not to the user.
  File file;
  Error err;
  if (!OpenReadOnly(HelpPath(), kHelpRecordSize, &file, &err)) Fatal(err);
  std::string text;
  // The first record is a header; page N begins after the N-th end marker.
  bool found = true;
  unsigned markers = 0;
  do {
    if (!ReadHelpLine(file, text)) {
      found = false;
      break;
    }
    if (text == kPageEndMarker) ++markers;
  } while (markers != State.HelpTopic);
  // A page cut off by the end of the file, or one too long, shows what was read.
  while (found && lines.size() < kHelpEntriesMax && ReadHelpLine(file, text)) {
    lines.push_back(text.substr(0, kHelpShownWidth));
    if (text == kPageEndMarker) break;
  }
  if (!CloseFile(file, &err)) Fatal(err);
  ViewTextPage(" Program help...", Cp(" ↑↓ ∙ Move text │Esc ∙ Back to program"), lines);
}

}  // namespace vemko
