// The file selection dialog.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace vemko {

struct FileEntry {
  // As listed: at most 12 characters, a file's name padded with blanks before its dot.
  std::string Name;
  // The entry's real name, by which it is entered or opened.
  std::string FullName;
  uint8_t Attr = 0;  // 0x10 a directory, 0x20 a file
};

constexpr int kFileListSize = 200;

// The last scan: FileCount entries from FileList[0], directories first.
extern std::array<FileEntry, kFileListSize> FileList;
extern int FileCount;

// Lists the current directory's subdirectories and the files matching mask (several masks
// separated by ';') in a 20 x 12 window
// at (column, row); returns the chosen file's name, or "**" when left with Esc. Entering a
// directory changes the current directory for good.
std::string SelectFile(const std::string& mask, uint8_t column, uint8_t row);

// Blanks inserted before the dot until it is the 9th character, so that extensions line up.
std::string PadBeforeDot(const std::string& name);

}  // namespace vemko
