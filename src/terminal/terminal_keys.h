// The full-screen face's keyboard: the terminal's input through the key decoder, with a lone
// Esc delivered after the escape delay, keys held back while the terminal is too small, and
// Ctrl+C ending the program safely.
#pragma once
#include <deque>
#include <vector>

#include "platform/keyboard.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_presenter.h"

namespace vemko {

class TerminalKeys : public KeySource {
 public:
  // Reads through the presenter's terminal; call after its Start.
  explicit TerminalKeys(TerminalPresenter& terminal);

  KeyEvent Read() override;
  // Takes in what was typed without waiting (keys typed during a long operation are kept for
  // later, as a BIOS keeps them; Ctrl+C ends the program at once).
  void TakeTypeAhead();

 private:
  void Take(int unit);
  void Accept(const KeyEvent& k);

  TerminalPresenter& terminal_;
  KeyDecoder decoder_;
  std::deque<KeyEvent> keys_;
  std::vector<KeyEvent> decoded_;
  bool escapeWaited_ = false;  // curses already waited the escape delay after the last Esc
};

}  // namespace vemko
