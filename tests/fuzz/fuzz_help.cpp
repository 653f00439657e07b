// Any help file, any topic, a few scroll keys: the viewer draws only inside its window, never
// crashes or hangs, and puts back every cell under it when Esc closes it.

#include "fuzz_env.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "state/state.h"
#include "ui/help.h"

using namespace vemko;

namespace {

bool InViewer(int col, int row) {
  return col >= 9 && col <= 59 && row >= 4 && row <= 17;
}

}  // namespace

// Byte 0: the topic and the display kind; byte 1: the keys, two bits each (Down, Up, F1, a
// letter); the rest: the help file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::World& w = fuzz::FreshWorld();
  fuzz::WriteFile("vemkoeng.hlp", data + 2, size - 2);
  State.HelpTopic = static_cast<uint16_t>(data[0] % 12);
  State.ColorDisplay = data[0] & 0x80 ? 1 : 0;
  State.Interactive = 1;
  SetConsoleMode(ConsoleMode::Grid);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c)
      Screen().At(c, r) = Cell{static_cast<uint8_t>(c * 3 + r), static_cast<uint8_t>(r * 11 + c)};
  const ScreenGrid before = Screen();

  for (int k = 0; k < 4; ++k) {
    switch ((data[1] >> (2 * k)) & 3) {
      case 0:
        w.keys.Scan(scan::Down).Scan(scan::Down).Scan(scan::Down);
        break;
      case 1:
        w.keys.Scan(scan::Up);
        break;
      case 2:
        w.keys.Scan(scan::F1);
        break;
      default:
        w.keys.Char('q');
        break;
    }
  }
  w.keys.Char(27);
  w.checked.onRead = [&] {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        if (!InViewer(c, r) && !(Screen().At(c, r) == before.At(c, r)))
          fuzz::Broken("the help viewer drew outside its window");
  };
  try {
    ShowHelp();
  } catch (const ExitRequest&) {
    fuzz::Broken("a readable help file ended the program");
  } catch (const KeysExhausted&) {
    fuzz::Broken("Esc did not close the help viewer");
  }
  fuzz::Check(w.keys.Empty(), "the viewer closed before Esc");
  fuzz::Check(Screen() == before, "the cells under the help viewer were not restored");
  return 0;
}
