// The headless world every fuzz target runs in: a virtual clock, a scripted keyboard, a captured
// stream console, no presenter, and a temporary directory that is both the current directory
// and the program's own directory (settings and help file live there).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "capture_sink.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "scripted_keys.h"
#include "terminal/stream_sinks.h"

namespace vemko::fuzz {

// The scripted keys, with a check run at every key read before the key is taken.
class CheckedKeys : public KeySource {
 public:
  explicit CheckedKeys(ScriptedKeys& keys) : keys_(keys) {}
  KeyEvent Read() override {
    if (onRead) onRead();
    return keys_.Read();
  }
  std::function<void()> onRead;

 private:
  ScriptedKeys& keys_;
};

// A virtual clock on which each port access takes 50 us instead of 1: the chip's waits (1.2 ms
// a byte, the erase wait) then cost a few dozen accesses instead of thousands, so that a key
// stream with chip operations runs in milliseconds. Line sequences do not depend on the speed.
class FastClock : public VirtualClock {
 public:
  void OnBusAccess() override { Advance(50); }
};

struct World {
  FastClock clock;
  ScriptedKeys keys;
  CheckedKeys checked{keys};
  CaptureSink out;
  std::string dir;
};

// Creates the world once per process and puts every service back to its start state.
World& FreshWorld();

void WriteFile(const std::string& name, const void* data, size_t size);
std::string ReadFile(const std::string& name);

// A broken invariant: prints what and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Broken(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Broken(what);
}

}  // namespace vemko::fuzz
