// A tray of simulated chips (--sim-tray): each chip of a production run is the next one, a chip
// kept in a state file or a fresh one named by a token.
//
//   :blank:2051           a blank, unlocked chip (1051, 2051 or 4051)
//   :locked-write:4051    a blank chip with lock bit 1 programmed: it takes no more bytes
//   :locked-rw:1051       a blank chip with both lock bits programmed: it reads no more either
//   :none                 an empty socket
//
// A token begins with ':', which no state file's name given as an entry would (write ./:name).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "board/sim_board.h"
#include "platform/failure.h"
#include "platform/file_lock.h"

namespace vemko {

// The chip a token names; false for a word that is no token.
bool ParseSimTrayToken(const std::string& token, SimChipState& chip);

// The entries of --sim-tray's value, split at its commas. False with why for an empty entry or a
// word beginning with ':' that is no token; the files themselves are read by ReadSimTray.
bool SplitSimTray(const std::string& value, std::vector<std::string>& entries, std::string& why);

struct SimTray {
  std::vector<SimTrayChip> chips;  // in the order they go into the socket
  // Held for the run, so that a second run on the same state files cannot overwrite this one's.
  std::vector<std::unique_ptr<FileLock>> locks;
};

// The chips of the entries: a single entry that names a directory gives its state files in name
// order (lock files and the program's temporary files left out); every file is locked and read
// now, so that a bad one is said before anything runs. False with err (number 1) for a file
// that is missing, damaged, not a plain file, named twice, held by another run, or a directory
// without state files.
bool ReadSimTray(const std::vector<std::string>& entries, SimTray* tray, Error* err);

}  // namespace vemko
