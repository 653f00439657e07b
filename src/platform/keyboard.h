// The keyboard as a BIOS delivers it: a character, or 0 followed by a scan code, and the
// shift-state byte.
#pragma once
#include <cstdint>

namespace vemko {

struct KeyEvent {
  uint8_t ch = 0;  // 0: a key without a character; scan then selects it
  uint8_t scan = 0;
  uint8_t shift = 0;  // shift-state bits that came with the key (bits 0-1 Shift); bit 7 is ours
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key arrives.
  virtual KeyEvent Read() = 0;
};

// Thrown when a scripted keyboard runs dry: a test failure, never a hang.
struct KeysExhausted {};

// Characters of keys that the program acts on.
namespace key {
constexpr uint8_t Backspace = 8, Enter = 13, Esc = 27;
}  // namespace key

// BIOS scan codes used by the program.
namespace scan {
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67,
                  F10 = 68;
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                  PgDn = 81, Ins = 82, Del = 83;
constexpr uint8_t AltX = 45, AltS = 31, AltC = 46, AltB = 48, AltI = 23;
}  // namespace scan

void SetKeySource(KeySource* source);
KeySource* CurrentKeySource();

// Presents the screen, then waits for a key: its character, or 0 with the scan code coming from
// the next call at once.
uint8_t GetKey();
uint8_t ShiftFlags();

// Forgets a pending scan code and the Insert toggle (tests).
void ResetKeyboard();

}  // namespace vemko
