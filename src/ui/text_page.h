// The page viewer shared by the help and the programming report.
#pragma once
#include <string>
#include <vector>

namespace vemko {

// The entry that ends a page of text; the viewer never scrolls past it.
inline const std::string kPageEndMarker = "qq";

void ViewTextPage(const std::string& title, const std::string& keyLine,
                  const std::vector<std::string>& lines);
void DrawTextPage(const std::vector<std::string>& lines, int top);

}  // namespace vemko
