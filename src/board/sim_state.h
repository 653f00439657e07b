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

namespace vemko {

// True with found false when the file does not exist; false with error when it cannot be read
// or is damaged (the file is then left as it is).
bool LoadSimState(const std::string& path, SimChipState& out, bool& found, std::string& error);
bool SaveSimState(const std::string& path, const SimChipState& state, std::string& error);

// Replaces path by text atomically; what names the file in the error ("chip", "log").
bool SaveSimText(const std::string& path, const std::string& text, const char* what,
                 std::string& error);

std::string FormatSimState(const SimChipState& state);
bool ParseSimState(const std::string& text, SimChipState& out, std::string& error);

}  // namespace vemko
