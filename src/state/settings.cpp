#include "state/settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dirs.h"
#include "platform/error_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "state/program_dir.h"
#include "state/state.h"

namespace vemko {

namespace {

constexpr char kSettingsName[] = "vemko.cfg";

std::string& SystemConfigOverride() {
  static std::string dir;
  return dir;
}

// An installed program takes the configuration directory of its own install, found from where
// it runs, so that a copy unpacked elsewhere (a package's contents, a moved prefix) reads the
// defaults it came with; anywhere else the one the build was made for.
std::string SystemConfigDir() {
  if (!SystemConfigOverride().empty()) return SystemConfigOverride();
  std::string exeDir = ExeDirectory();
  const std::string installed = "/" VEMKO_PROGRAM_DIR "/";
  if (exeDir.size() >= installed.size() &&
      exeDir.compare(exeDir.size() - installed.size(), installed.size(), installed) == 0)
    return std::filesystem::path(exeDir + VEMKO_SYSCONFDIR_FROM_PROGRAM).lexically_normal();
  return VEMKO_SYSCONFDIR;
}

std::string& LoadedPath() {
  static std::string path;
  return path;
}

}  // namespace

std::string ProgramSettingsPath() {
  return ExeDirectory() + kSettingsName;
}

std::string UserSettingsPath() {
  return UserConfigHome() + "/vemko/" + kSettingsName;
}

std::string SystemSettingsPath() {
  return SystemConfigDir() + "/vemko/" + kSettingsName;
}

void SetSystemConfigDir(const std::string& dir) {
  SystemConfigOverride() = dir;
}

std::string SettingsPath() {
  std::string own = ProgramSettingsPath();
  return FileWritable(own) ? own : UserSettingsPath();
}

std::string SettingsReadPath() {
  std::string written = SettingsPath();
  if (RegularFileExists(written)) return written;
  std::string own = ProgramSettingsPath();
  if (RegularFileExists(own)) return own;
  std::string system = SystemSettingsPath();
  if (RegularFileExists(system)) return system;
  Error err;
  // One that is there but cannot be read as a settings file (a pipe, a directory) is named so.
  for (const std::string& there : {written, own, system}) {
    if (!NotReplaceableReason(there).empty()) {
      Fail(&err, kFileNotFound, "cannot open", there, "not a regular file");
      Fatal(err);
    }
  }
  Fail(&err, kFileNotFound, "cannot open", own,
       std::string(std::strerror(ENOENT)) + " (nor '" + PrintableName(written) + "', nor '" +
           PrintableName(system) + "')",
       ENOENT);
  Fatal(err);
}

void SanitizeSettings() {
  if (State.McuSize != 1024 && State.McuSize != 2048 && State.McuSize != 4096) State.McuSize = 2048;
  if (State.PortBase != 0x378 && State.PortBase != 0x278 && State.PortBase != 0x3BC)
    State.PortBase = 0x378;
  if (State.ProtectionMode > 2) State.ProtectionMode = 0;
}

void LoadSettings() {
  // Read-only: the copy may belong to the system, and the user may only be allowed to read it.
  File f;
  Error err;
  int got = 0;
  LoadedPath() = SettingsReadPath();
  State.SettingsRecord.fill(0);
  if (!OpenReadOnly(LoadedPath(), kSettingsSize, &f, &err) ||
      !ReadRecords(f, State.SettingsRecord.data(), 1, &got, &err) || !CloseFile(f, &err))
    Fatal(err);
  const auto& r = State.SettingsRecord;
  State.PortBase = static_cast<uint16_t>(r[4] | (r[5] << 8));
  State.ColorDisplay = r[2];
  State.ProtectionMode = r[3];
  State.McuSize = static_cast<uint16_t>(r[0] | (r[1] << 8));
  SanitizeSettings();
}

std::string SettingsLoadedFrom() {
  return LoadedPath();
}

void SaveSettings() {
  auto& r = State.SettingsRecord;
  r[2] = State.ColorDisplay;
  r[4] = static_cast<uint8_t>(State.PortBase & 0xFF);
  r[5] = static_cast<uint8_t>(State.PortBase >> 8);
  // A value given for this run only leaves the file's own value as it was.
  if (!State.SizeOverridden) {
    r[0] = static_cast<uint8_t>(State.McuSize & 0xFF);
    r[1] = static_cast<uint8_t>(State.McuSize >> 8);
  }
  if (!State.ProtectionOverridden) r[3] = State.ProtectionMode;
  std::string path = SettingsPath();
  File f;
  Error err;
  if (path != ProgramSettingsPath() && !CreateDirectories(DirectoryOf(path), &err)) Fatal(err);
  if (!OpenForWrite(path, kSettingsSize, &f, &err) || !WriteRecords(f, r.data(), 1, &err) ||
      !CloseFile(f, &err))
    Fatal(err);
}

}  // namespace vemko
