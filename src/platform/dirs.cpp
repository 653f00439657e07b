/*
 * Offers DOS-style file searching on top of POSIX directories, along with path helpers and the
 * creation of directory chains. FindFirst reads the whole directory, filters and sorts it into the
 * caller's SearchRec, and delivers the first match; FindNext only steps through that stored list,
 * so it needs a FindFirst before it and does not see later changes on disk.
 */
#include "platform/dirs.h"

#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace vemko {

namespace {

// stat follows symbolic links, so a link counts as what it points to, and a dangling one comes
// back with ok false and is left out of the search.
uint8_t AttributesOf(const std::string& dir, const std::string& name, bool& ok) {
  struct stat st;
  std::string full = dir.empty() ? name : dir + "/" + name;
  ok = ::stat(full.c_str(), &st) == 0;
  if (!ok) return 0;
  uint8_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  // Neither "." nor ".." counts as hidden, so the parent entry survives a search that does not ask
  // for hidden files.
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= kAttrHidden;
  if (!S_ISDIR(st.st_mode) && ::access(full.c_str(), W_OK) != 0) attr |= kAttrReadOnly;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) ok = false;  // devices, sockets, fifos
  return attr;
}

int Deliver(SearchRec& rec) {
  if (rec.next >= rec.found.size()) return kNoMoreFiles;
  rec.FullName = rec.found[rec.next].first;
  rec.Attr = rec.found[rec.next].second;
  // Converted to the code page before shortening, so that each character is one byte and the cut
  // cannot split one. FullName keeps the name as the system gave it.
  rec.Name = ShortName(NameToCp437(rec.FullName));
  ++rec.next;
  return 0;
}

}  // namespace

// Cuts only names over 12 bytes: "verylongname.json" becomes "verylong.jso". Without a dot, or
// with only a leading one, the first 12 bytes remain. Different files can get the same short name,
// so files should be opened by FullName.
std::string ShortName(const std::string& name) {
  if (name.size() <= 12) return name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name.substr(0, 12);
  std::string base = name.substr(0, std::min<size_t>(dot, 8));
  std::string ext = name.substr(dot + 1, 3);
  return base + "." + ext;
}

int FindFirst(const std::string& pattern, uint8_t attrMask, SearchRec& rec) {
  // Emptied before anything can fail, so after a failed search FindNext reports no more files
  // instead of old results.
  rec.found.clear();
  rec.next = 0;
  std::string dir, mask = pattern;
  size_t slash = pattern.rfind('/');
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : pattern.substr(0, slash);
    mask = pattern.substr(slash + 1);
  }
  // DOS "*.*" matches names without a dot too.
  bool matchAll = mask == "*.*" || mask == "*";
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return kPathNotFound;
  char cwd[PATH_MAX];
  bool atRoot =
      dir.empty() ? (::getcwd(cwd, sizeof cwd) && std::strcmp(cwd, "/") == 0) : dir == "/";
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == ".." && atRoot) continue;
    // FNM_PERIOD lets a leading dot match only a dot written in the mask. The match-all masks skip
    // this test, leaving dot names to the hidden filter below.
    if (!matchAll && ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0)
      continue;
    bool ok;
    uint8_t attr = AttributesOf(dir, name, ok);
    if (!ok) continue;
    if ((attr & kAttrDirectory) && !(attrMask & kAttrDirectory)) continue;
    if ((attr & kAttrHidden) && !(attrMask & kAttrHidden)) continue;
    rec.found.emplace_back(name, attr);
  }
  ::closedir(d);
  // readdir promises no order; sorting by name makes the results repeatable.
  std::sort(rec.found.begin(), rec.found.end());
  return Deliver(rec);
}

int FindNext(SearchRec& rec) {
  return Deliver(rec);
}

std::string CurrentDir() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return ".";
  return buf;
}

// Only puts the current directory in front; "." and ".." parts and links stay unresolved, and an
// empty name stays empty.
std::string AbsolutePath(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  std::string dir = CurrentDir();
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool ChangeDir(const std::string& path, Error* err) {
  if (::chdir(path.c_str()) == 0) return true;
  int e = errno;
  return Fail(err, e == EACCES || e == EPERM ? kAccessDenied : kPathNotFound, "cannot change to",
              path, e);
}

std::string UserConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored; the fallbacks are HOME, then the password entry, then
  // "/".
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw && pw->pw_dir && pw->pw_dir[0] ? pw->pw_dir : "/";
  }
  // Built by appending: GCC 12 at -O3 warns falsely of overlapping copies for assignments here.
  std::string base(home);
  // Avoids a double slash: a home of "/" gives "/.config".
  if (base.back() == '/') base.pop_back();
  base += "/.config";
  return base;
}

bool CreateDirectories(const std::string& dir, Error* err) {
  // Creates each prefix in turn: "/a/b/c" tries "/a", "/a/b", then the whole path. Searching from
  // index 1 skips the leading slash.
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string part = dir.substr(0, end);
    if (!part.empty() && Fs().Mkdir(part, 0700) != 0 && errno != EEXIST) {
      int e = errno;
      int number = e == EACCES || e == EPERM || e == EROFS ? kAccessDenied
                   : e == ENOSPC || e == EDQUOT            ? kDiskWriteError
                                                           : kPathNotFound;
      return Fail(err, number, "cannot create directory", part, e);
    }
    if (end == std::string::npos) break;
  }
  struct stat st;
  // EEXIST was accepted above even where the existing name is a plain file, so only this check
  // proves that dir is a directory.
  if (Fs().Stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail(err, kPathNotFound, "cannot create directory", dir, ENOTDIR);
  return true;
}

}  // namespace vemko
