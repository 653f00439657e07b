// The log of --log: a JSON object on a line of its own for every chip a run worked on, appended
// to a file that several programs, one per board, may share.
#pragma once
#include <string>

#include "platform/failure.h"
#include "state/chip_record.h"

namespace vemko {

// Opens the log for the whole run; false with err when it cannot be appended to.
bool OpenChipLog(const std::string& path, Error* err);
bool ChipLogOpen();
void CloseChipLog();

// The line for the chip of the record as it stands now, its run passed or failed.
std::string ChipLogLine(const ChipRecord& record, bool passed);

// Appends that line when a log is open (true when none is); false with err when it could not
// be written whole.
bool LogChip(const ChipRecord& record, bool passed, Error* err);

// What both faces say when LogChip fails: the error's line and that the chip's line is lost.
std::string LogLineLost(const Error& err);

}  // namespace vemko
