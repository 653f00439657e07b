// Locking the chip as ProtectionMode says: the batch letter X, F9 on the main screen, and the
// lock stage of the programming sequence.
#pragma once
#include <string>

namespace vemko {

// Writes the lock bits that ProtectionMode names (lock bit 1; for read/write protection then
// lock bit 2, each with its own power-up), sets HelpTopic 8 and returns the message that says
// so. Mode 0 sends nothing and returns the empty text.
std::string WriteProtectionLocks();

// The batch letter X: the lock as above, with its console line, or "No protection enabled".
void LockMcu();

// F9: the same lock after a yes to the question, or "No protection enabled" without asking.
void LockWithPrompt();

}  // namespace vemko
