// Erase and blank check.
#pragma once
namespace vemko {

void EraseAndBlankCheck();
// The blank check alone, never erasing: E's status line or console line and texts; a chip that is
// not blank fails (ErrorFlag), and the batch face says how many bytes are not FF and the first.
void BlankCheckOnly();

}  // namespace vemko
