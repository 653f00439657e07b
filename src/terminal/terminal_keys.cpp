#include "terminal/terminal_keys.h"

#include <curses.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/signals.h"

namespace vemko {

namespace {

// Keep-up limit of the type-ahead buffer, as a BIOS has one.
constexpr size_t kMaxTypeAhead = 64;

}  // namespace

TerminalKeys::TerminalKeys(TerminalPresenter& terminal)
    : terminal_(terminal), decoder_(terminal.Utf8()) {
  decoder_.SetCodeLookup([](int code) {
    std::string bytes;
    if (char* seq = keybound(code, 0)) {
      bytes = seq;
      std::free(seq);
    }
    return bytes;
  });
}

void TerminalKeys::Take(int unit) {
  decoded_.clear();
  decoder_.Feed(unit, decoded_);
  for (const KeyEvent& k : decoded_) Accept(k);
}

void TerminalKeys::Accept(const KeyEvent& k) {
  // Ctrl+C: raw mode turns it into a byte, which ends the program as the signal would; so do Esc
  // and q while the notice of a terminal too small says that they leave.
  const bool leave = k.ch == 27 || k.ch == 'q' || k.ch == 'Q';
  if (k.ch == 3 || (terminal_.TooSmall() && leave)) {
    RaiseInterrupt(SIGINT);
    CheckInterrupt();
  }
  // Nothing else reaches the program while the terminal is too small to show it.
  if (!terminal_.TooSmall() && keys_.size() < kMaxTypeAhead) keys_.push_back(k);
}

KeyEvent TerminalKeys::Read() {
  for (;;) {
    CheckInterrupt();
    if (!keys_.empty()) {
      KeyEvent k = keys_.front();
      keys_.pop_front();
      return k;
    }
    if (terminal_.ResizePending()) terminal_.Present();
    // Within a sequence wait at most the escape delay; after an Esc that curses already held
    // for the delay, not again.
    int timeout = -1;
    if (decoder_.Pending()) timeout = decoder_.AfterEscape() && escapeWaited_ ? 0 : kEscDelayMs;
    uint64_t start = MonotonicUs();
    int unit = terminal_.ReadUnit(timeout);
    if (unit < 0) {
      if (decoder_.Pending() && PendingSignal() == 0 && !terminal_.ResizePending()) {
        decoded_.clear();
        decoder_.Timeout(decoded_);
        for (const KeyEvent& k : decoded_) Accept(k);
      }
      continue;
    }
    escapeWaited_ = unit == key::Esc && MonotonicUs() - start >= (kEscDelayMs - 5) * 1000u;
    Take(unit);
  }
}

void TerminalKeys::TakeTypeAhead() {
  for (size_t i = 0; i < kMaxTypeAhead; ++i) {
    int unit = terminal_.ReadUnit(0);
    if (unit < 0) break;
    escapeWaited_ = unit == key::Esc;
    Take(unit);
  }
  CheckInterrupt();
}

}  // namespace vemko
