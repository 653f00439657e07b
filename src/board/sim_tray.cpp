/*
 * Builds the tray in two stages: SplitSimTray cuts the option's value at its commas and checks the
 * tokens without touching a file, then ReadSimTray turns the entries into chips. A token gives its
 * chip directly, while a file goes through AddFileChip, which checks, locks and loads it. Chips
 * are added in entry order, but locks only for files, so an index into one list does not fit the
 * other. A failure ends the reading at once and leaves the chips and locks added so far in the
 * tray.
 */
#include "board/sim_tray.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "board/sim_options.h"
#include "board/sim_state.h"
#include "platform/dirs.h"
#include "platform/error_line.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace vemko {

namespace {

// Returns false in every case, so that a caller can fill err and leave in one statement; err must
// not be null.
bool TrayFailure(Error* err, const std::string& why) {
  err->number = 1;
  err->cause = 0;
  err->line = "vemko: --sim-tray: " + why;
  return false;
}

std::string Quoted(const std::string& name) {
  return std::string("'").append(PrintableName(name)).append("'");
}

// The name must be longer than the suffix: "a.lock" counts as a lock file, a file called just
// ".lock" does not.
bool IsTemporaryOrLock(const std::string& name) {
  const std::string lock = ".lock";
  return name.rfind(".vemko-", 0) == 0 ||
         (name.size() > lock.size() &&
          name.compare(name.size() - lock.size(), lock.size(), lock) == 0);
}

// The state files of a directory, in name order, as "DIR/NAME".
bool ListTray(const std::string& dir, std::vector<std::string>& names, Error* err) {
  SearchRec rec;
  // One trailing slash is cut, so "tray" and "tray/" both give names such as "tray/a".
  const std::string base =
      dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  for (int status = FindFirst(base + "/*", kAttrHidden, rec); status == 0; status = FindNext(rec))
    if (!IsTemporaryOrLock(rec.FullName)) names.push_back(base + "/" + rec.FullName);
  if (names.empty())
    return TrayFailure(err, std::string("the directory ").append(Quoted(dir)) +
                                " holds no state files; make one with --sim-state=FILE, or name "
                                "fresh chips such as :blank:2051");
  return true;
}

bool AddFileChip(const std::string& name, std::set<std::string>& seen, SimTray* tray, Error* err) {
  const std::string path = AbsolutePath(name);
  struct stat st;
  const bool there = Fs().Stat(path, &st) == 0;
  if (!there || !S_ISREG(st.st_mode)) {
    // errno still belongs to Stat here; it is read before the message is built, since building
    // strings could change it.
    const char* what = !there ? (errno == ENOENT ? " does not exist" : " cannot be read")
                       : S_ISDIR(st.st_mode) ? " is a directory"
                                             : " is not a plain file";
    return TrayFailure(err, Quoted(name) + what +
                                "; an entry is a state file of --sim-state, or a fresh chip "
                                "such as :blank:2051");
  }
  // The set holds canonical paths, so two spellings that resolve to one file count as the same
  // entry. The test comes before the locking, so that a duplicate gets its own message and not
  // that of a failed lock.
  const std::string canonical = CanonicalPath(path);
  if (!seen.insert(canonical).second)
    return TrayFailure(err, Quoted(name) + " is in the tray twice; a chip can be in it once");
  // The lock is taken before the file is read, so that the state loaded is the one the lock
  // protects. Until it moves into the tray this pointer owns it, and a failed load releases it on
  // return.
  std::unique_ptr<FileLock> lock;
  bool busy = false;
  if (!LockBeside(path, &lock, &busy, err)) {
    if (busy)
      err->line = "vemko: simulated chip in use: another run holds " + Quoted(name) +
                  "; wait for it to end";
    // When the lock failed for another reason than a busy file, the line stays as LockBeside left
    // it and only the number is set.
    err->number = 1;
    return false;
  }
  SimTrayChip chip;
  bool found = false;
  if (!LoadSimState(path, chip.state, found, err)) return false;
  // Stat found the file above, so this is reached when it went away in between.
  if (!found) return TrayFailure(err, Quoted(name) + " does not exist");
  chip.path = path;
  chip.name = name;
  tray->chips.push_back(std::move(chip));
  tray->locks.push_back(std::move(lock));
  return true;
}

}  // namespace

bool ParseSimTrayToken(const std::string& token, SimChipState& chip) {
  if (token == ":none") {
    chip = SimChipState{};
    chip.chip = SimChip::None;
    return true;
  }
  const struct {
    const char* prefix;
    bool lock1, lock2;
  } kinds[] = {
      {":blank:", false, false}, {":locked-write:", true, false}, {":locked-rw:", true, true}};
  for (const auto& k : kinds) {
    const std::string prefix = k.prefix;
    SimChip type = SimChip::None;
    // ParseSimChip also accepts "none", so that type is refused here: ":blank:none" is no token,
    // and an empty socket is written ":none".
    if (token.rfind(prefix, 0) != 0 || !ParseSimChip(token.substr(prefix.size()), type) ||
        type == SimChip::None)
      continue;
    chip = SimChipState{};
    chip.chip = type;
    chip.lock1 = k.lock1;
    chip.lock2 = k.lock2;
    return true;
  }
  return false;
}

bool SplitSimTray(const std::string& value, std::vector<std::string>& entries, std::string& why) {
  // The pieces are gathered in a local list, so entries keeps its old content when a piece is
  // refused.
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    const size_t comma = value.find(',', start);
    out.push_back(
        value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // The piece after the last comma is added before the loop ends, so "a," gives two pieces and
    // is refused with "entry 2 is empty"; an empty value fails as entry 1.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    SimChipState chip;
    if (out[i].empty()) {
      why = std::string("entry ").append(std::to_string(i + 1)).append(" is empty");
      return false;
    }
    if (out[i][0] == ':' && !ParseSimTrayToken(out[i], chip)) {
      why = Quoted(out[i]) +
            " is no fresh chip: :blank:TYPE, :locked-write:TYPE, :locked-rw:TYPE (TYPE 1051, "
            "2051 or 4051) or :none";
      return false;
    }
  }
  entries = std::move(out);
  return true;
}

bool ReadSimTray(const std::vector<std::string>& entries, SimTray* tray, Error* err) {
  std::vector<std::string> names = entries;
  // A directory is expanded only when it is the sole entry. Among several entries it reaches
  // AddFileChip, which refuses it as a directory.
  if (entries.size() == 1 && entries[0][0] != ':' && DirectoryExists(AbsolutePath(entries[0]))) {
    names.clear();
    if (!ListTray(entries[0], names, err)) return false;
  }
  std::set<std::string> seen;
  for (const std::string& name : names) {
    SimTrayChip chip;
    // Tokens never enter the set of seen files, so ":blank:2051" may be given several times and
    // makes a new chip each time.
    if (ParseSimTrayToken(name, chip.state)) {
      chip.name = name;
      tray->chips.push_back(std::move(chip));
    } else if (!AddFileChip(name, seen, tray, err)) {
      return false;
    }
  }
  return true;
}

}  // namespace vemko
