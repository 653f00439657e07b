// Turns what a terminal sends into the keys a BIOS delivers: a character, or 0 and a scan code,
// with the Shift bits of the shift-state byte. A pure state machine over input units, so that
// every terminal's forms can be tested without one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace vemko {

// The keys that terminals send as sequences.
enum class NamedKey : uint8_t {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  BackTab,
};

// Modifier bits, as the xterm modifier parameter encodes them (parameter - 1).
namespace mod {
constexpr int Shift = 1, Alt = 2, Ctrl = 4;
}

// The BIOS key for a named key with modifiers (Shift, Ctrl and Alt forms of the enhanced
// keyboard's scan table; Shift also sets bits 0-1 of the shift state).
KeyEvent BiosKey(NamedKey key, int modifiers);

// Units fed to the decoder: a byte as the terminal sent it (0-255), or a curses key code
// (256 and up) for a sequence that curses recognised itself.
class KeyDecoder {
 public:
  // utf8: typed text arrives as UTF-8 (else as Latin-1 bytes).
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Where the bytes of a curses key code come from, for codes the decoder has no meaning for
  // (those curses gives the extended names of a description, such as kUP2 or kcbt2): the code's
  // sequence is decoded as if it had come raw.
  void SetCodeLookup(std::function<std::string(int code)> lookup) { lookup_ = std::move(lookup); }

  // Feeds one unit; appends the keys it completes.
  void Feed(int unit, std::vector<KeyEvent>& out);
  // Feeds bytes, as a convenience for tests.
  void FeedBytes(const std::string& bytes, std::vector<KeyEvent>& out);
  // Nothing more arrived within the escape delay: finishes what is pending (a lone Esc).
  void Timeout(std::vector<KeyEvent>& out);

  // In the middle of a sequence: the reader waits at most the escape delay for more.
  bool Pending() const { return state_ != State::Ground; }
  // The last unit was an Esc that may still start a sequence or an Alt key.
  bool AfterEscape() const { return state_ == State::Escape; }

 private:
  enum class State : uint8_t { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };

  void Ground(int unit, bool alt, std::vector<KeyEvent>& out);
  void CursesKey(int code, bool alt, std::vector<KeyEvent>& out);
  void FinishCsi(uint8_t final, std::vector<KeyEvent>& out);
  void FinishSs3(uint8_t final, std::vector<KeyEvent>& out);
  void AltChar(uint8_t ch, std::vector<KeyEvent>& out);
  void Text(char32_t cp, std::vector<KeyEvent>& out);

  bool utf8_;
  State state_ = State::Ground;
  std::string params_;  // parameter and intermediate bytes of the sequence being read
  char32_t cp_ = 0;     // UTF-8: the code point so far
  int utf8Left_ = 0;
  int utf8Length_ = 0;
  std::function<std::string(int)> lookup_;
};

}  // namespace vemko
