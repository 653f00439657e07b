// Random terminal input into the key decoder: bytes, curses key codes (some of them decoded from
// the bytes a terminal description gives them) and escape-delay timeouts. Whatever arrives, every
// key is one a BIOS could deliver (a character, or 0 and a scan code; only the Shift bits of the
// shift state), a unit completes at most a few keys, and a timeout leaves nothing pending.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "terminal/key_decoder.h"

using namespace vemko;

namespace {

constexpr uint8_t kCodeMarker = 0xFE;  // the next byte selects a curses key code
constexpr uint8_t kTimeoutMarker = 0xFD;

// Sequences a terminal description could give codes curses has no name of ours for.
std::string LookUp(int code) {
  static const char* const kSequences[] = {"",     "\x1b[1;2A", "\x1b[1;5D", "\x1bOP", "x",
                                           "\x1b", "\x1b[",     "\xc3\xa9",  "\x1b[[B"};
  return kSequences[static_cast<size_t>(code) % (sizeof kSequences / sizeof kSequences[0])];
}

void CheckKeys(const std::vector<KeyEvent>& keys, size_t before, size_t most) {
  fuzz::Check(keys.size() - before <= most, "too many keys from one unit");
  for (size_t i = before; i < keys.size(); ++i) {
    const KeyEvent& k = keys[i];
    fuzz::Check(k.ch != 0 || k.scan != 0, "a key with neither character nor scan code");
    fuzz::Check(k.ch == 0 || k.scan == 0, "a character key with a scan code");
    fuzz::Check((k.shift & ~0x03) == 0, "shift bits beyond Shift");
    fuzz::Check(k.ch == 0 || k.shift == 0, "a character with Shift bits");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KeyDecoder decoder((data[0] & 1) != 0);
  decoder.SetCodeLookup(LookUp);
  std::vector<KeyEvent> keys;
  for (size_t i = 1; i < size; ++i) {
    size_t before = keys.size();
    if (data[i] == kTimeoutMarker) {
      decoder.Timeout(keys);
      fuzz::Check(!decoder.Pending(), "pending after the escape delay");
      CheckKeys(keys, before, 1);
    } else if (data[i] == kCodeMarker && i + 1 < size) {
      // 256 and up: curses key codes, the function keys and the named keys among them.
      decoder.Feed(256 + data[++i] * 2, keys);
      CheckKeys(keys, before, 4);
    } else {
      decoder.Feed(data[i], keys);
      CheckKeys(keys, before, 2);
    }
  }
  return 0;
}
