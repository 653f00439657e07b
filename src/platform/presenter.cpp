/*
 * Keeps one non-owning pointer to the installed presenter and forwards the screen and cursor calls
 * to it. Whoever installs it must keep the object alive until another, or nullptr, is set.
 */
#include "platform/presenter.h"

namespace vemko {

namespace {
Presenter* current = nullptr;
}

void SetPresenter(Presenter* presenter) {
  current = presenter;
}
Presenter* CurrentPresenter() {
  return current;
}

void PresentScreen() {
  if (current) current->Present();
}
void PresentScreenIfDue() {
  if (current) current->PresentIfDue();
}
void PresentScreenUnlessStalled() {
  if (current) current->PresentUnlessStalled();
}
void ShowTextCursor(int column, int row) {
  if (current) current->ShowCursorAt(column, row);
}
void HideTextCursor() {
  if (current) current->ShowCursorAt(0, 0);
}

}  // namespace vemko
