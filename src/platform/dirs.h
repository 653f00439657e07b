// Directories: the current directory and pattern searches with DOS-style attributes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace vemko {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

struct SearchRec {
  // The name as shown, in the code page: at most 12 characters, a longer name cut to fit a DOS
  // name.
  std::string Name;
  // The entry's real name, by which it is opened.
  std::string FullName;
  uint8_t Attr = 0;

  std::vector<std::pair<std::string, uint8_t>> found;  // the search's matches, sorted
  size_t next = 0;
};

// The statuses of a search, as DOS gives them: the end of a search is no error.
constexpr int kNoMoreFiles = 18;

// Status 0: an entry was found, kNoMoreFiles at the end, kPathNotFound for no such directory.
// Patterns match case-insensitively; ordinary files always match, directories only with 0x10 in the
// mask and hidden entries only with 0x02.
int FindFirst(const std::string& pattern, uint8_t attrMask, SearchRec& rec);
int FindNext(SearchRec& rec);

// The name cut to at most 12 characters in the shape of a DOS name (8 + "." + 3).
std::string ShortName(const std::string& name);

std::string CurrentDir();
// The name as a path from the root, through the current directory when it is relative.
std::string AbsolutePath(const std::string& name);
// Changes the current directory (error 3, path not found, or 5; err->cause the errno).
bool ChangeDir(const std::string& path, Error* err);

// The user's configuration directory: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config (the home from $HOME, or from the password database when that is unset).
std::string UserConfigHome();

// Creates dir and the directories above it that are missing, each new one private to the user
// (mode 0700). A failure names the directory that could not be made.
bool CreateDirectories(const std::string& dir, Error* err);

}  // namespace vemko
