#include "ops/identification.h"

#include "image/hex_view.h"
#include "link/identify.h"
#include "link/sequences.h"
#include "platform/console.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/options_panel.h"

namespace vemko {

namespace {

void DrawSizeMark(uint8_t ch) {
  SetOptionsPanelWindow();
  TextAttribute = ByDisplay(kPanelText);
  WriteMark(SizeRow(State.McuSize), ch);
}

}  // namespace

void IdentifyWithMark() {
  DrawSizeMark(' ');
  PowerUp(State.PortBase);
  IdentifyMcu(State.PortBase);
  DrawSizeMark(kCheckMark);
  SetWholeScreenWindow();
  DrawMainHexView(State.ViewOffset);
}

}  // namespace vemko
