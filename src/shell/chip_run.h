// One chip's run of the batch words, as a value: what each letter did, why one failed, the
// serial number given to the chip, the images it loaded; and the policy of the whole run, built
// once from the host options.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/serial_number.h"
#include "ops/needed_work.h"
#include "shell/host_options.h"
#include "state/chip_record.h"

namespace vemko {

// Serial numbers for every chip (--serial, --serial-file, --serial-step).
struct SerialSource {
  bool on = false;
  SerialPlace place;
  std::string file;
  uint64_t step = 1;
};

// What the host options ask of every chip of a run.
struct RunPolicy {
  bool repeat = false;  // chip after chip, each checked to get the image the first one got
  int repeatCount = 0;  // 0: until the answer q or the end of input
  SerialSource serial;
  std::string log;      // a line per chip
  std::string station;  // the log's name of the bench, "" for the host name and the port
  EraseMode erase;      // which chips the E of E, W, V after an I passes by
  int lock = -1;        // ProtectionMode for this run, -1 for the settings'
  int size = 0;         // McuSize for this run, 0 for the settings'
  bool bell = false;    // the terminal's bell at a chip that failed
};
RunPolicy RunPolicyFrom(const HostOptions& options);

// An image as an L left it.
struct LoadedImage {
  uint16_t length = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const LoadedImage&) const = default;
};

enum class ChipFailure : uint8_t {
  None,
  TheChip,        // another chip may pass: a production run goes on
  BeyondTheChip,  // the port, the image file, the serial file, the log: the run ends
};

// One chip's run, handed to the walk and returned to the loop.
struct ChipRun {
  bool first = true;  // the first chip of the run, whose images the later ones must match
  ChipRecord record;  // what the log line writes
  bool serialTaken = false;
  std::vector<uint8_t> serialBytes;     // the number's bytes, put into every image loaded
  std::vector<LoadedImage> loads;       // what its L letters loaded, in order
  std::vector<LoadedImage> firstLoads;  // a later chip's: what the first chip's L letters loaded
  // A later chip's: the signature of the run's first chip that I identified, which its own
  // must equal before 12 V reaches it.
  bool identified = false;  // an I of this chip passed
  bool signatureToMatch = false;
  std::array<uint8_t, 4> firstSignature{};
  bool walked = false;  // the walk went through to the end of the words
  ChipFailure failure = ChipFailure::None;
};

// The first chip of a run, and a later one that must get the images the first got and be of the
// type of the first one identified (previous: the chip before it, which hands that on).
ChipRun FirstChipRun();
ChipRun NextChipRun(const ChipRun& first, const ChipRun& previous);

// Runs one letter of a -P word through step, and notes it in the chip's record: a serial number
// taken before the first letter that changes the chip, the image L loaded held against the
// first chip's, what the letter found, the reason of a failure.
bool RunChipLetter(ChipRun& run, const RunPolicy& policy, char letter,
                   const std::function<bool()>& step);

// A failure that is not the chip's: a production run ends after this chip.
void NoteFailureBeyondTheChip(ChipRun& run, char letter, const std::string& reason);

// Why the bound port failed a step, in a few words: a stop with the board powered, a device that
// stopped answering.
std::string PortReason();

// Why the letter (or the stage of F5 that does the same) failed, in a few words, for the chip's
// result line and the log.
std::string FailureReason(const ChipRecord& record, char letter);

// The chip a signature names (AT89C1051, AT89C2051, AT89C4051), or null.
const char* ChipNameOf(const std::array<uint8_t, 4>& signature);

// What the chip holds after a W that went through (or one that a chip holding the image spared):
// its chip-size bytes as the image holds them, the serial number in.
void NoteWritten(ChipRecord& record);

}  // namespace vemko
