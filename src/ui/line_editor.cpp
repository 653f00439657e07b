#include "ui/line_editor.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void EditLine(uint8_t, uint8_t, uint8_t, std::string&, uint8_t& code) { code = 1; }

}  // namespace vemko
