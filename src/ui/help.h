// Context help from the scrambled help file beside the program.
#pragma once
#include <cstdint>
#include <string>

namespace vemko {

// 37 ASCII letters, shared with tools/vemko-help.
extern const char HelpKey[];
std::string Descramble(const std::string& text, const std::string& key);
std::string HelpPath();
void ShowHelp();

// The help file's records: a length byte, then that many scrambled characters, the rest unused.
constexpr int kHelpRecordSize = 60;
constexpr int kHelpLineMax = kHelpRecordSize - 1;
// A help page holds at most this many text lines before its end marker.
constexpr int kHelpPageMax = 100;

// The record's text, descrambled; a length byte above 59 is read as 59.
std::string HelpRecordText(const uint8_t* record);
// Fills a record with text (at most 59 characters are kept), scrambled.
void MakeHelpRecord(const std::string& text, uint8_t* record);

}  // namespace vemko
