// Help files for tests, written record by record as the tool writes them.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ui/help.h"
#include "ui/text_page.h"

namespace vemko::test {

// A header record, then each page's lines followed by its end marker.
inline std::vector<std::string> HelpRecords(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> records{"test help file"};
  for (const auto& page : pages) {
    records.insert(records.end(), page.begin(), page.end());
    records.push_back(kPageEndMarker);
  }
  return records;
}

inline std::string HelpFileBytes(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& text : records) {
    uint8_t record[kHelpRecordSize];
    MakeHelpRecord(text, record);
    bytes.append(reinterpret_cast<const char*>(record), kHelpRecordSize);
  }
  return bytes;
}

// Numbered lines "<prefix> 0", "<prefix> 1", ...
inline std::vector<std::string> NumberedLines(const std::string& prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(prefix + " " + std::to_string(i));
  return lines;
}

}  // namespace vemko::test
