// The program state: one set of variables that every operation reads and writes directly.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/chip_record.h"

namespace vemko {

constexpr int kImageSize = 4096;
constexpr int kSettingsSize = 15;
constexpr int kSequenceChoices = 8;
// Offset of the sequence choices in the settings record.
constexpr int kSequenceOffset = 7;

// The help pages that F1 opens (HelpTopic), by what set them.
namespace topic {
constexpr uint16_t MainScreen = 0, SaveName = 1, FileDialog = 2, Options = 3, Leave = 4,
                   NotIdentified = 5, NoProtection = 6, Protected = 8, ImageTooLarge = 9,
                   SequenceSetup = 10, NothingLoaded = 11;
}  // namespace topic

// What put an image byte where it is since start: nothing (its start value or a --fill), the file
// of a load, a read of the chip, or the serial number.
enum class ByteOrigin : uint8_t { None, File, Chip, Serial };

// How a load reads a file (host option --load-format): by its name and its text, or every file as
// raw bytes, or every file as Intel HEX.
enum class LoadFormat : uint8_t { Auto, Raw, IntelHex };

// The no-file marker: no image file is named.
inline const std::string kNoFile = "**";

struct ProgramState {
  uint16_t PortBase = 0;
  uint16_t McuSize = 0;
  uint16_t DetectedSize = 0;
  uint8_t ProtectionMode = 0;
  uint8_t ColorDisplay = 0;
  uint8_t Interactive = 0;
  uint8_t ShowMessages = 0;
  uint8_t ErrorFlag = 0;
  uint16_t HelpTopic = 0;
  uint8_t QuitRequested = 0;
  std::array<uint8_t, kImageSize> Image{};
  uint16_t ImageLength = 0;
  uint8_t ImageFromFile = 0;
  int16_t ViewOffset = 0;
  // What put each byte of Image there (its origin), and whether anything has been put into the
  // image since start: a load accepted (L, F3, the main screen's drawing) or a read of the chip
  // (R, F7), even of an empty file.
  std::array<ByteOrigin, kImageSize> ImageOrigin{};
  uint8_t ImageGiven = 0;
  // An accepted load first sets the whole image to this byte (host option --fill; -1: it does
  // not, and the bytes past the file keep what they held). Not in the settings.
  int16_t LoadFill = -1;
  LoadFormat LoadAs = LoadFormat::Auto;
  std::string ReadFileName;
  // The same file by a path that stays right wherever the current directory moves (the file
  // dialog changes it): what a redraw opens again. Empty: open ReadFileName.
  std::string ReadFilePath;
  std::string WriteFileName;
  LoadFigures Loaded;
  std::string StartDirectory;
  uint8_t BarX = 0;
  uint8_t BarY = 0;
  std::array<std::string, 10> MenuText;
  // Programming passes by image bytes that are FF (host option --skip-ff; not in the settings).
  uint8_t SkipFfBytes = 0;
  // Set once a batch letter has done chip work: the batch run then reports a failure by its exit
  // code.
  bool BatchChipWork = false;
  // The batch face leaves out its information lines on stderr (host option --quiet).
  uint8_t Quiet = 0;
  // L fails on an image whose CRC-32 is not ExpectCrc32 (host option --expect-crc32).
  uint8_t ExpectCrc32Given = 0;
  uint32_t ExpectCrc32 = 0;
  // S and F2 write Intel HEX instead of the raw bytes (host option --save-format=ihex).
  uint8_t SaveIntelHex = 0;
  // Where the last verify found the chip different, ascending; the hex view marks them until the
  // image changes or another chip operation runs.
  std::vector<uint16_t> DifferingBytes;
  // The chip's figures, kept when R read it or a verify matched it, until the chip changes.
  uint8_t ChipFiguresKnown = 0;
  uint16_t ChipFiguresSize = 0;
  uint32_t ChipCrc32 = 0;
  uint16_t ChipSum16 = 0;
  // Protection and chip size given as host options for this run (--lock, --size): the settings
  // file keeps what it held for these until the user chooses them in the options dialog.
  uint8_t ProtectionOverridden = 0;
  uint8_t SizeOverridden = 0;
  // What identification and verify found on the chip since the chip's run (or F5) began.
  ChipFindings Found;
  // The settings file's record; bytes 7 to 14 are the sequence choices.
  std::array<uint8_t, kSettingsSize> SettingsRecord{};

  uint8_t* SequenceOptions() { return SettingsRecord.data() + kSequenceOffset; }
};

extern ProgramState State;

// Every variable back to zero, as at the start of the program.
void ResetState();

}  // namespace vemko
