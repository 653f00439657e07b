/*
 * Splits and joins names as plain text, and asks the file system through Fs() what a name leads
 * to. CanonicalPath and NotReplaceableReason build on FollowLinks, which resolves links in the
 * last part of a name only.
 */
#include "platform/paths.h"

#include <unistd.h>

#include "platform/file_system.h"

namespace vemko {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BesideName(const std::string& path, const std::string& name) {
  size_t slash = path.rfind('/');
  // The slash is kept, so "/x" and "n" give "/n".
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

bool DirectoryExists(const std::string& dir) {
  struct stat st;
  return Fs().Stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FollowLinks(const std::string& path) {
  std::string p = path;
  // The bound ends a circle of links: a to b to a stops after 40 steps with the name reached.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (Fs().Lstat(p, &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link;
    if (Fs().Readlink(p, &link) != 0 || link.empty()) return p;
    // A relative link counts from the link's own directory: "d/a" pointing to "b" gives "d/b".
    p = link[0] == '/' ? link : DirectoryOf(p) + "/" + link;
  }
  return p;
}

std::string CanonicalPath(const std::string& path) {
  std::string target = FollowLinks(path);
  std::string dir;
  // Only the directory is resolved, so the file itself need not exist.
  if (Fs().RealPath(DirectoryOf(target), &dir) != 0) return target;
  return (dir == "/" ? dir : dir + "/") + BaseName(target);
}

bool WritableMode(const std::string& path, const struct stat& st) {
  // The mode bits are tested as well because access grants root writing whatever they say.
  return (st.st_mode & 0222) != 0 && Fs().Access(path, W_OK) == 0;
}

bool RegularFileExists(const std::string& path) {
  struct stat st;
  return Fs().Stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FileWritable(const std::string& path) {
  struct stat st;
  return Fs().Stat(path, &st) == 0 && S_ISREG(st.st_mode) && WritableMode(path, st);
}

std::string NotReplaceableReason(const std::string& name) {
  struct stat st;
  if (Fs().Stat(FollowLinks(name), &st) != 0) return "";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return "";
}

}  // namespace vemko
