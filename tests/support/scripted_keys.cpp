/*
 * Plays typed-ahead keys back in first-in, first-out order; the adding calls return the object so
 * that a script can be chained.
 */
#include "scripted_keys.h"

namespace vemko {

KeyEvent ScriptedKeys::Read() {
  // Tested first, since front() on an empty deque is undefined.
  if (keys_.empty()) throw KeysExhausted{};
  KeyEvent k = keys_.front();
  keys_.pop_front();
  return k;
}

ScriptedKeys& ScriptedKeys::Char(uint8_t ch, uint8_t shift) {
  keys_.push_back(KeyEvent{ch, 0, shift});
  return *this;
}

ScriptedKeys& ScriptedKeys::Scan(uint8_t sc, uint8_t shift) {
  keys_.push_back(KeyEvent{0, sc, shift});
  return *this;
}

ScriptedKeys& ScriptedKeys::Text(const std::string& cp437) {
  for (char c : cp437) Char(static_cast<uint8_t>(c));
  return *this;
}

}  // namespace vemko
