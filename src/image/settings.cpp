/*
 * Carries the settings between State and vemko.cfg through the first six bytes of
 * State.SettingsRecord, two-byte values low byte first. LoadSettings sanitizes what it has read;
 * SaveSettings writes the fields as they stand.
 */
#include "image/settings.h"

#include "image/state.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vemko {

std::string ExeDirectory() {
  std::string path = ArgText(0);
  size_t slash = path.rfind('/');
  // With no slash, the settings path is relative to the current directory.
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string SettingsPath() {
  return ExeDirectory() + "vemko.cfg";
}

void SanitizeSettings() {
  if (State.McuSize != 1024 && State.McuSize != 2048 && State.McuSize != 4096) State.McuSize = 2048;
  if (State.PortBase != 0x378 && State.PortBase != 0x278 && State.PortBase != 0x3BC)
    State.PortBase = 0x378;
  if (State.ProtectionMode > 2) State.ProtectionMode = 0;
}

void LoadSettings() {
  File f = OpenForRead(SettingsPath(), kSettingsSize);
  // A record left at zero ends in defaults: size 0 becomes 2048 and port 0 becomes 0x378.
  State.SettingsRecord.fill(0);
  ReadRecords(f, State.SettingsRecord.data(), 1);
  CloseFile(f);
  const auto& r = State.SettingsRecord;
  State.PortBase = static_cast<uint16_t>(r[4] | (r[5] << 8));
  State.ColorDisplay = r[2];
  State.ProtectionMode = r[3];
  State.McuSize = static_cast<uint16_t>(r[0] | (r[1] << 8));
  SanitizeSettings();
}

void SaveSettings() {
  // Bytes after r[5] are written as the record already holds them.
  auto& r = State.SettingsRecord;
  r[2] = State.ColorDisplay;
  r[4] = static_cast<uint8_t>(State.PortBase & 0xFF);
  r[5] = static_cast<uint8_t>(State.PortBase >> 8);
  r[0] = static_cast<uint8_t>(State.McuSize & 0xFF);
  r[1] = static_cast<uint8_t>(State.McuSize >> 8);
  r[3] = State.ProtectionMode;
  File f = OpenForWrite(SettingsPath(), kSettingsSize);
  WriteRecords(f, r.data(), 1);
  CloseFile(f);
}

}  // namespace vemko
