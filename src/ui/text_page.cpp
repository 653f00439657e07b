#include "ui/text_page.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void ViewTextPage(const std::string&, const std::string&, const std::vector<std::string>&) {}
void DrawTextPage(const std::vector<std::string>&, int) {}

}  // namespace vemko
