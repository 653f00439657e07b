// Text from outside the program (file names) drawn as it is: every byte a glyph, control codes
// included, so that a name can neither move the cursor nor wrap out of its window.
#pragma once
#include <string_view>

namespace vemko {

// Writes text from the cursor in TextAttribute, cut at the window's right edge; with clearRest
// the rest of the row is cleared too. The cursor ends after the text, or on the last column.
void WriteGlyphs(std::string_view text, bool clearRest = false);

}  // namespace vemko
