#include "shell/file_roles.h"

#include <sys/stat.h>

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

// Two names of one file: the same inode where both exist (hard links too), else the same place.
// A terminal or a pipe holds nothing that one role could spoil for the other.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (Fs().Stat(a, &sa) == 0 && Fs().Stat(b, &sb) == 0)
    return S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  return CanonicalPath(a) == CanonicalPath(b);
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
  for (size_t i = 0; i < roles.size(); ++i) {
    for (size_t j = i + 1; j < roles.size(); ++j) {
      if (roles[i].image && roles[j].image) continue;
      if (!SameFile(roles[i].path, roles[j].path)) continue;
      return "vemko: " + PrintableName(roles[i].label) + " and " + PrintableName(roles[j].label) +
             " name one file, '" + PrintableName(roles[i].path) +
             "': each would spoil the other, so give each its own file";
    }
  }
  return "";
}

}  // namespace vemko
