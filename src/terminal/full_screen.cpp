/*
 * Builds the terminal presenter and its key reader once, installs both, then switches the console
 * to the grid. A headless start does only the last step. The description is taken from the
 * presenter, so it has details to give only after a start on a real terminal.
 */
#include "terminal/full_screen.h"

#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_presenter.h"

namespace vemko {

namespace {
// Live until the process ends: the exit path restores the terminal through the presenter.
std::unique_ptr<TerminalPresenter> presenter;
std::unique_ptr<TerminalKeys> keys;
bool headlessFace = false;
}  // namespace

// Exit code of a full-screen start without a terminal.
constexpr int kNoTerminalExit = 1;

void SetFullScreenHeadless(bool headless) {
  headlessFace = headless;
}

void StartFullScreen() {
  if (headlessFace) {
    SetConsoleMode(ConsoleMode::Grid);
    return;
  }
  if (presenter) return;
  auto p = std::make_unique<TerminalPresenter>();
  // presenter stays null until Start succeeds, so the guard above sees only a started one.
  if (Error err; !p->Start(&err)) FatalError(kNoTerminalExit, err.line);
  presenter = std::move(p);
  keys = std::make_unique<TerminalKeys>(*presenter);
  // The hook looks up keys when it is called, not here, so keys has to be filled first.
  presenter->SetTypeAheadHook([] { keys->TakeTypeAhead(); });
  SetPresenter(presenter.get());
  SetKeySource(keys.get());
  SetConsoleMode(ConsoleMode::Grid);
}

std::string FullScreenDescription() {
  if (!presenter) return "no terminal";
  std::string colours;
  switch (presenter->Depth()) {
    case ColorDepth::Sixteen:
      colours = "16 colours";
      break;
    case ColorDepth::Eight:
      colours = "8 colours, bright foregrounds bold";
      break;
    case ColorDepth::Mono:
      colours = "no colours, monochrome imitated";
      break;
  }
  return colours + (presenter->Utf8() ? ", Unicode glyphs" : ", ASCII stand-ins");
}

}  // namespace vemko
