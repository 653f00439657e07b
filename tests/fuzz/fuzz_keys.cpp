// Random key streams into the main screen, with the simulated board behind the port. Whatever
// the keys, the program neither crashes nor hangs; between two keys of the main loop McuSize is
// one of the three sizes, ViewOffset lies in the image (and within the chip after a scroll key),
// each group of the options panel carries exactly one mark, and the cells that only pop-ups
// cover are back as the main screen drew them.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/sim_board.h"
#include "fuzz_env.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "shell/main_screen.h"
#include "state/settings.h"
#include "state/state.h"
#include "ui/help.h"
#include "ui/text_page.h"

using namespace vemko;

namespace {

constexpr uint8_t kMark = 0xFB;

// The keys the program knows, with Shift held on some arrows; typed text comes separately.
const KeyEvent kKeys[] = {
    {0, scan::F1, 0},   {0, scan::F2, 0},   {0, scan::F3, 0},   {0, scan::F4, 0},
    {0, scan::F5, 0},   {0, scan::F6, 0},   {0, scan::F7, 0},   {0, scan::F8, 0},
    {0, scan::F9, 0},   {0, scan::F10, 0},  {0, scan::Up, 0},   {0, scan::Down, 0},
    {0, scan::PgUp, 0}, {0, scan::PgDn, 0}, {0, scan::Up, 1},   {0, scan::PgDn, 2},
    {0, scan::Home, 0}, {0, scan::End, 0},  {0, scan::Left, 0}, {0, scan::Right, 0},
    {0, scan::Ins, 0},  {0, scan::Del, 0},  {0, scan::AltX, 0}, {0, scan::AltS, 0},
    {0, scan::AltC, 0}, {13, 0, 0},         {27, 0, 0},         {8, 0, 0},
    {9, 0, 0},          {'y', 0, 0},        {'N', 0, 0},        {'Y', 0, 0},
    {'n', 0, 0},        {'D', 0, 0},        {'a', 0, 0},        {'.', 0, 0},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A scroll key without Shift, which clamps ViewOffset to the chip.
bool IsScroll(const KeyEvent& k) {
  return k.ch == 0 && k.shift == 0 &&
         (k.scan == scan::Up || k.scan == scan::Down || k.scan == scan::PgUp ||
          k.scan == scan::PgDn);
}

// Cells that no action of the main loop redraws: the background between the panels, the
// operations panel, and the options panel but for its mark column.
bool Static(int col, int row) {                                       // 0-based
  if (row == 0 || row == 24) return false;                            // title and status lines
  if (col >= 25 && col <= 78 && row >= 2 && row <= 10) return false;  // hex view
  if (col == 17 && row >= 13 && row <= 22) return false;              // the marks
  return true;
}

int MarksIn(int firstRow, int lastRow, int& at) {  // 1-based panel rows of column 18
  int n = 0;
  for (int r = firstRow; r <= lastRow; ++r)
    if (Screen().At(17, r + 11).ch == kMark) ++n, at = r;
  return n;
}

void CheckMarks() {
  int at = 0;
  auto group = [&](int first, int last, int want, const char* what) {
    if (MarksIn(first, last, at) != 1 || at != want) fuzz::Broken(what);
  };
  group(2, 4,
        State.PortBase == 0x378   ? 2
        : State.PortBase == 0x278 ? 3
                                  : 4,
        "the port group's mark is not on the port in use");
  group(5, 7,
        State.McuSize == 1024   ? 5
        : State.McuSize == 2048 ? 6
                                : 7,
        "the chip-size group's mark is not on McuSize");
  fuzz::Check(MarksIn(8, 8, at) == 0, "a mark on AUTO");
  group(9, 11, 9 + State.ProtectionMode, "the protection group's mark is not on the mode");
}

struct MainLoopWatch {
  const void* loopFrame = nullptr;
  ScreenGrid baseline;
  uint8_t baselineColour = 0xFF;
  bool lastWasScroll = false;

  // frame tells the main loop's key reads from the dialogs' ones; key is the key about to be read.
  void OnRead(const void* frame, const KeyEvent& key) {
    fuzz::Check(State.McuSize == 1024 || State.McuSize == 2048 || State.McuSize == 4096,
                "McuSize is not one of the three sizes");
    fuzz::Check(
        State.ViewOffset >= 0 && State.ViewOffset <= kImageSize - 128 && State.ViewOffset % 16 == 0,
        "ViewOffset outside the image or off the 16-byte grid");
    if (!loopFrame) loopFrame = frame;  // the first key is read by the main loop
    if (frame != loopFrame) {           // a dialog's key
      lastWasScroll = false;
      return;
    }
    if (lastWasScroll)
      fuzz::Check(State.ViewOffset <= State.McuSize - 128,
                  "a scroll left ViewOffset past the chip");
    lastWasScroll = IsScroll(key);
    CheckMarks();
    if (State.ColorDisplay != baselineColour) {  // the first key, or after Alt+C
      baseline = Screen();
      baselineColour = State.ColorDisplay;
    } else {
      for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c)
          if (Static(c, r) && !(Screen().At(c, r) == baseline.At(c, r)))
            fuzz::Broken("a cell that only pop-ups cover was not restored");
    }
  }
};

// Keeps the run inside its directory: a file dialog may step out with "..", and a name typed
// at the save prompt then lands where the run was.
void StayIn(const std::string& dir) {
  std::error_code ec;
  auto here = std::filesystem::current_path(ec).string();
  if (here.compare(0, dir.size(), dir) != 0 && chdir(dir.c_str()) != 0) fuzz::Broken("chdir");
}

std::string HelpFile() {
  std::string bytes;
  auto record = [&](const std::string& text) {
    uint8_t r[kHelpRecordSize];
    MakeHelpRecord(text, r);
    bytes.append(reinterpret_cast<char*>(r), sizeof r);
  };
  record("header");
  for (int page = 0; page < 11; ++page) {
    for (int line = 0; line < page + 3; ++line) record("page " + std::to_string(page));
    record(kPageEndMarker);
  }
  return bytes;
}

}  // namespace

// Byte 0: the chip (bits 0-1), the faults (bits 2-4), the display kind (bit 5) and the
// protection mode (bits 6-7); byte 1: the eight sequence choices; then one key per byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::World& w = fuzz::FreshWorld();
  std::error_code ec;
  std::filesystem::remove_all(w.dir, ec);
  std::filesystem::create_directories(w.dir + "/sub", ec);
  if (chdir(w.dir.c_str()) != 0) fuzz::Broken("chdir");

  uint8_t settings[kSettingsSize] = {0x00, 0x08, 1, 0, 0x78, 0x03, 0};
  settings[2] = (data[0] >> 5) & 1;
  settings[3] = static_cast<uint8_t>((data[0] >> 6) % 3);
  for (int i = 0; i < 8; ++i) settings[kSequenceOffset + i] = (data[1] >> i) & 1;
  fuzz::WriteFile("vemko.cfg", settings, sizeof settings);
  std::string help = HelpFile();
  fuzz::WriteFile("vemkoeng.hlp", help.data(), help.size());
  fuzz::WriteFile("a.bin", "\x02\x00\x03\x80\xFE", 5);
  std::string big(3000, '\x5A');
  fuzz::WriteFile("sub/big.bin", big.data(), big.size());

  static const SimChip kChips[] = {SimChip::C1051, SimChip::C2051, SimChip::C4051, SimChip::None};
  SimBoard board(kChips[data[0] & 3]);
  if (data[0] & 0x04) board.AddFault("stuck:5");
  if (data[0] & 0x08) board.AddFault("busy");
  if (data[0] & 0x10) board.AddFault("noerase");
  UsePort(&board, 0x378);

  LoadSettings();
  State.Interactive = 1;
  State.ShowMessages = 1;
  State.ReadFileName = kNoFile;
  State.StartDirectory = w.dir;

  std::vector<KeyEvent> stream;
  for (size_t i = 2; i < size; ++i) {
    if (data[i] < 0xC0) {
      stream.push_back(kKeys[data[i] % kKeyCount]);
    } else {
      uint8_t c = static_cast<uint8_t>(0x20 + (data[i] & 0x3F));           // printable text
      stream.push_back({c == '/' ? static_cast<uint8_t>('_') : c, 0, 0});  // never a path
    }
  }
  for (const KeyEvent& k : stream) {
    if (k.ch)
      w.keys.Char(k.ch, k.shift);
    else
      w.keys.Scan(k.scan, k.shift);
  }
  MainLoopWatch watch;
  size_t taken = 0;
  w.checked.onRead = [&] {
    StayIn(w.dir);
    if (taken < stream.size()) watch.OnRead(__builtin_frame_address(0), stream[taken]);
    ++taken;
  };
  // Both are the ends of a run the input chose: the keys ran out, or one of them left.
  try {
    RunMainScreen();
  } catch (const KeysExhausted&) {  // NOLINT(bugprone-empty-catch)
  } catch (const ExitRequest&) {    // NOLINT(bugprone-empty-catch)
  }
  UsePort(nullptr, 0);
  StayIn(w.dir);
  return 0;
}
