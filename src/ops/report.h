// The programming report: text lines for the page viewer, built after a sequence run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vemko {

// Room for the report's lines, numbered 0 to 100; the text ends with the marker "qq".
constexpr int kReportLineCount = 101;
constexpr size_t kReportWidth = 50;
using ReportLines = std::vector<std::string>;

// choices: the eight sequence choices; StepsPassed: the stages passed (0 to 4); LockPassed: false
// when the lock stage ran on a port that failed. Reads McuSize and ProtectionMode. Returns all
// kReportLineCount lines, each at most kReportWidth characters.
ReportLines BuildReport(const uint8_t* choices, int StepsPassed, bool LockPassed = true);

// The report in the page viewer, until Esc.
void ShowReport(const ReportLines& lines);

}  // namespace vemko
