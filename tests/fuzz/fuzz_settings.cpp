// Any settings file: it loads, the values the operations rely on have a meaning, and a normal
// end writes back exactly 15 bytes with the reserved byte and the sequence choices as read.
#include <cstring>

#include "fuzz_env.h"
#include "platform/process.h"
#include "state/settings.h"
#include "state/state.h"

using namespace vemko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshWorld();
  fuzz::WriteFile("vemko.cfg", data, size);
  try {
    LoadSettings();
  } catch (const ExitRequest&) {
    fuzz::Broken("an existing settings file failed to load");
  }
  fuzz::Check(State.McuSize == 1024 || State.McuSize == 2048 || State.McuSize == 4096,
              "McuSize is not one of the three chip sizes");
  fuzz::Check(State.PortBase == 0x378 || State.PortBase == 0x278 || State.PortBase == 0x3BC,
              "PortBase is not one of the three ports");
  fuzz::Check(State.ProtectionMode <= 2, "ProtectionMode above 2");
  uint8_t want[kSettingsSize] = {};
  std::memcpy(want, data, size < sizeof want ? size : sizeof want);
  fuzz::Check(std::memcmp(State.SettingsRecord.data(), want, sizeof want) == 0,
              "the record differs from the file's first 15 bytes");

  SaveSettings();
  std::string saved = fuzz::ReadFile("vemko.cfg");
  fuzz::Check(saved.size() == kSettingsSize, "saved settings file is not 15 bytes");
  fuzz::Check(std::memcmp(saved.data() + 6, want + 6, kSettingsSize - 6) == 0,
              "reserved byte or sequence choices changed by a save");
  return 0;
}
