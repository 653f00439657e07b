// The log of --log: a JSON object on a line of its own for every chip a run worked on, appended
// to a file that several programs, one per board, may share.
#pragma once
#include <string>

#include "platform/failure.h"
#include "state/chip_record.h"

namespace vemko {

// Opens the log for the whole run, its lines naming the bench station (--station; "" for
// DefaultStation at each line) and one identifier drawn for the run; false with err when it
// cannot be appended to.
bool OpenChipLog(const std::string& path, const std::string& station, Error* err);
bool ChipLogOpen();
void CloseChipLog();

// Who a line comes from: the program's run, the chip's place in it (from 1), the bench.
struct LogIdentity {
  std::string run;
  int index = 1;
  std::string station;
};

// The host name, a blank and the port as the banner names it, or on the simulated board the
// chip's state file or tray entry.
std::string DefaultStation();

// The line for the chip of the record as it stands now, its run passed or failed (or
// interrupted, as the record says).
std::string ChipLogLine(const ChipRecord& record, bool passed, const LogIdentity& who);

// Appends that line when a log is open (true when none is); false with err when it could not
// be written whole.
bool LogChip(const ChipRecord& record, bool passed, Error* err);

// What both faces say when LogChip fails: the error's line and that the chip's line is lost.
std::string LogLineLost(const Error& err);

// The line of a chip that a signal or a file error cut short, once the board is down: the log's
// lock is waited for at most kCutShortLockWaitMs, and a line that cannot go into the log goes to
// standard error instead, so that it is never lost.
constexpr int kCutShortLockWaitMs = 1000;
void LogChipCutShort(const ChipRecord& record, bool passed);

}  // namespace vemko
