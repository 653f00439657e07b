// Shows the cell grid to the user. The full-screen face installs a terminal presenter; without
// one (batch face, tests) presenting does nothing.
#pragma once
#include <cstdint>

namespace vemko {

// The least time between two refreshes of a terminal while the program writes to it: about 30
// a second, quick to the eye and cheap on a slow line.
constexpr uint64_t kRefreshIntervalUs = 33000;

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Copies the changed cells to the terminal now.
  virtual void Present() = 0;
  // Presents when the last refresh is older than about 1/30 s; cheap to call after every byte.
  // While the board is powered, a terminal that takes no output now is not waited for: the
  // cells stay changed and go out at a later refresh.
  virtual void PresentIfDue() = 0;
  // Presents now, unless the board is powered and the terminal takes no output now.
  virtual void PresentUnlessStalled() { Present(); }
  // Shows the text cursor at a 1-based screen position, or hides it (column 0).
  virtual void ShowCursorAt(int column, int row) = 0;
  // Gives the terminal back (leaves the alternate screen, restores modes). Idempotent.
  virtual void Restore() = 0;
  // The terminal given back while the program is stopped, and taken again and redrawn whole when
  // it goes on.
  virtual void Suspend() {}
  virtual void Resume() {}
};

void SetPresenter(Presenter* presenter);
Presenter* CurrentPresenter();

void PresentScreen();
void PresentScreenIfDue();
void PresentScreenUnlessStalled();
void ShowTextCursor(int column, int row);
void HideTextCursor();

}  // namespace vemko
