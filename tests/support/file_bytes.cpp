/*
 * Moves whole files through binary streams, so no byte is translated.
 */
#include "file_bytes.h"

#include <fstream>
#include <sstream>

namespace vemko::test {

std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // An unopened file inserts nothing, which leaves the empty string that ReadBytes and TestData
  // return.
  ss << f.rdbuf();
  return ss.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string TestData(const std::string& name) {
  return ReadBytes(std::string(VEMKO_TESTDATA_DIR) + "/" + name);
}

}  // namespace vemko::test
