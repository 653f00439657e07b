#include "shell/file_roles.h"

#include <sys/stat.h>

#include <compare>
#include <map>
#include <vector>

#include "image/save_image.h"
#include "platform/error_line.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace vemko {

namespace {

struct Role {
  std::string label;  // the option, or the word as given
  std::string path;
  bool image;  // a word's image file: two of those may be one file
};

// What makes two names one file, looked up once a name: the inode of a file that exists (hard
// links too), else the place it would be made. A terminal or a pipe holds nothing that one role
// could spoil for the other, so it is one with nothing.
struct FileKey {
  enum class Kind { Inode, Place, Nothing } kind = Kind::Nothing;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string place;
  auto operator<=>(const FileKey&) const = default;
};

FileKey KeyOf(const std::string& path) {
  FileKey key;
  struct stat st;
  if (Fs().Stat(path, &st) != 0) {
    key.kind = FileKey::Kind::Place;
    key.place = CanonicalPath(path);
  } else if (S_ISREG(st.st_mode)) {
    key.kind = FileKey::Kind::Inode;
    key.dev = st.st_dev;
    key.ino = st.st_ino;
  }
  return key;
}

}  // namespace

std::string FileRolesRefusal(const HostOptions& options, const Plan& plan) {
  std::vector<Role> roles;
  const std::pair<const char*, const std::string*> files[] = {
      {"--log", &options.log},
      {"--serial-file", &options.serialFile},
      {"--trace", &options.trace},
      {"--sim-state", &options.simState},
      {"--sim-log", &options.simLog}};
  for (const auto& [option, path] : files)
    if (!path->empty()) roles.push_back({option, *path, false});
  // The tray's state files are written back as their chips leave; a fresh chip has no file.
  for (const std::string& entry : options.simTray)
    if (!entry.empty() && entry[0] != ':') roles.push_back({"--sim-tray", entry, false});
  for (const PlanStep& s : plan.steps) {
    if (s.kind == StepKind::ReadName) roles.push_back({"*" + s.text, s.text, true});
    if (s.kind == StepKind::WriteName && !s.text.empty())
      roles.push_back({"+" + s.text, SavedName(s.text, options.saveIntelHex), true});
  }
  // Each name is looked up once: a tray may hold thousands of files. The pair said is the first
  // in the order of the roles, its earlier role first.
  struct Seen {
    size_t first;
    size_t firstNotImage;
  };
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::map<FileKey, Seen> seen;
  size_t a = kNone, b = kNone;
  for (size_t j = 0; j < roles.size(); ++j) {
    const FileKey key = KeyOf(roles[j].path);
    if (key.kind == FileKey::Kind::Nothing) continue;
    auto [it, fresh] = seen.try_emplace(key, Seen{j, roles[j].image ? kNone : j});
    if (fresh) continue;
    // Two image files may be one file; any other two may not.
    const size_t i = roles[j].image ? it->second.firstNotImage : it->second.first;
    if (!roles[j].image && it->second.firstNotImage == kNone) it->second.firstNotImage = j;
    if (i != kNone && (a == kNone || i < a)) a = i, b = j;
  }
  if (a != kNone)
    return "vemko: " + PrintableName(roles[a].label) + " and " + PrintableName(roles[b].label) +
           " name one file, '" + PrintableName(roles[a].path) +
           "': each would spoil the other, so give each its own file";
  return "";
}

}  // namespace vemko
