// The program's own directory, where its help file and its settings live.
#pragma once
#include <string>

namespace vemko {

// The program's directory, ending with "/"; empty when the path has no directory.
std::string ExeDirectory();

}  // namespace vemko
