// Keys that a test types ahead; running out of them throws KeysExhausted, never hangs.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/keyboard.h"

namespace vemko {

class ScriptedKeys : public KeySource {
 public:
  KeyEvent Read() override;
  ScriptedKeys& Char(uint8_t ch, uint8_t shift = 0);
  ScriptedKeys& Scan(uint8_t scan, uint8_t shift = 0);
  ScriptedKeys& Text(const std::string& cp437);
  bool Empty() const { return keys_.empty(); }
  size_t Left() const { return keys_.size(); }

 private:
  std::deque<KeyEvent> keys_;
};

}  // namespace vemko
