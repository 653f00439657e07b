// The programmer options panel of the main screen (columns 2-40, rows 13-23): the rows of its
// choices and the check marks that the main screen draws and the options dialog moves.
#pragma once
#include <cstdint>

namespace vemko {

constexpr uint8_t kCheckMark = 0xFB;  // √

// Panel rows of the current choices; 0 for a value without a row.
int PortRow(uint16_t base);
int SizeRow(uint16_t size);
int ProtectionRow(uint8_t mode);

// Selects the panel's window.
void SetOptionsPanelWindow();
// Writes ch in the blank before a choice's text (panel column 17) in the current attribute.
// A row of 0 writes nothing, so a value without a row never leaves a stray mark.
void WriteMark(int row, uint8_t ch);

}  // namespace vemko
