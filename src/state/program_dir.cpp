/*
 * Keeps argument 0 up to its last slash: "/opt/x/prog" gives "/opt/x/".
 */
#include "state/program_dir.h"

#include "platform/process.h"

namespace vemko {

std::string ExeDirectory() {
  std::string path = ArgText(0);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

}  // namespace vemko
