// The main screen run headless: the build's default settings, a help file of eleven pages, and
// the screen kept at every key read.
#pragma once
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/port.h"
#include "platform/process.h"
#include "screen_check.h"
#include "shell/main_screen.h"
#include "sim_fixture.h"
#include "state/settings.h"
#include "state/state.h"

namespace vemko::test {

template <class Bench>
class OnMainScreen : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    this->PlaceProgramHere();
    this->WriteFile("vemko.cfg", DefaultSettings());
    this->WriteFile("vemkoeng.hlp", HelpFileBytes(11));
    LoadSettings();
    State.Interactive = 1;
    State.ShowMessages = 1;
    State.ReadFileName = kNoFile;
    State.StartDirectory = this->dir;
    TakePortProblem();
    SetKeySource(&observed);
  }

  // Runs the main screen until the scripted keys run out (-1) or the program ends (its code).
  int Run() {
    try {
      RunMainScreen();
    } catch (const KeysExhausted&) {
      return -1;
    } catch (const ExitRequest& e) {
      return e.code;
    }
  }

  const ScreenGrid& Shot(size_t i) const { return observed.shots.at(i); }
  std::string Text(size_t shot, int column, int row, int length) const {
    return CellText(Shot(shot), column, row, length);
  }
  uint8_t AttrAt(size_t shot, int column, int row) const {
    return Shot(shot).At(column - 1, row - 1).attr;
  }
  // The message box's row on a shot holds text (with the blanks around it).
  // The box's line (1 the first, on row 12) holds text.
  bool BoxSays(size_t shot, const std::string& text, int line = 1) const {
    return RowText(Shot(shot), 11 + line).find(" " + text + " ") != std::string::npos;
  }

  ObservedKeys observed{this->keys};
};

}  // namespace vemko::test
