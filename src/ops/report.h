// The programming report: text lines for the page viewer, built after a sequence run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vemko {

// Room for the report's lines, numbered 0 to 100; the text ends with the marker "qq".
constexpr int kReportLines = 101;
constexpr size_t kReportWidth = 50;

// choices: the eight sequence choices; stepsPassed: the stages passed (0 to 4). Reads McuSize
// and ProtectionMode. Returns all kReportLines lines, each at most kReportWidth characters.
std::vector<std::string> BuildReport(const uint8_t* choices, int stepsPassed);

// The report in the page viewer, until Esc.
void ShowReport(const std::vector<std::string>& lines);

}  // namespace vemko
