// The simulated chip kept in a file across runs (--sim-state=FILE). The file is text:
//
//   vemko simulated chip 1
//   chip 2051                 1051, 2051, 4051 or none
//   locks 0 0                 lock bit 1 and lock bit 2 (1 = programmed)
//   0000: FF FF ... FF        the code memory, 16 bytes a line, hex address and bytes
//   ...
//
// Addresses not listed read FF. The file is replaced atomically (temporary file and rename).
#pragma once
#include <string>

#include "board/sim_board.h"
#include "platform/failure.h"

namespace vemko {

// True with found false when the file does not exist; false with err when it cannot be read or
// is damaged (the file is then left as it is). The errors' number is 1, the exit code a run ends
// with when a simulated board's file fails.
bool LoadSimState(const std::string& path, SimChipState& out, bool& found, Error* err);
bool SaveSimState(const std::string& path, const SimChipState& state, Error* err);

// Replaces path by text atomically; what names the file in the error ("chip", "log").
bool SaveSimText(const std::string& path, const std::string& text, const char* what, Error* err);

std::string FormatSimState(const SimChipState& state);
bool ParseSimState(const std::string& text, SimChipState& out, std::string& error);

}  // namespace vemko
