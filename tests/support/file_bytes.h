// Whole files as byte strings, for tests that set up and check files.
#pragma once
#include <string>

namespace vemko::test {

// The file's bytes; "" when it cannot be read.
std::string ReadBytes(const std::string& path);
// Creates or truncates the file and writes the bytes.
void WriteBytes(const std::string& path, const std::string& bytes);
// A file of tests/data: real images the tests load.
std::string TestData(const std::string& name);

}  // namespace vemko::test
