#include "shell/main_screen.h"

#include <vector>

#include "image/checksum.h"
#include "image/hex_view.h"
#include "image/image_origin.h"
#include "image/load_image.h"
#include "image/save_image.h"
#include "link/sequences.h"
#include "ops/erase.h"
#include "ops/identification.h"
#include "ops/lock.h"
#include "ops/port_failure.h"
#include "ops/read_back.h"
#include "ops/sequence.h"
#include "ops/verify.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dirs.h"
#include "platform/keyboard.h"
#include "platform/port.h"
#include "platform/process.h"
#include "shell/chip_log.h"
#include "shell/chip_run.h"
#include "shell/options_dialog.h"
#include "shell/port_problem.h"
#include "shell/sequence_setup.h"
#include "shell/startup.h"
#include "state/chip_record.h"
#include "state/settings.h"
#include "state/state.h"
#include "terminal/full_screen.h"
#include "ui/attributes.h"
#include "ui/file_dialog.h"
#include "ui/help.h"
#include "ui/message_box.h"
#include "ui/options_panel.h"
#include "ui/regions.h"

namespace vemko {

namespace {

// Entry i is written on row i + 2 of its panel, under the heading, so the panel's height and the
// loop's bound of 8 must follow any change here.
const char* const kOperationTexts[] = {
    "F2 ∙ Save file",          "F3 ∙ Load file",       "F4 ∙ Clear MCU",
    "F5 ∙ Program MCU EEprom", "F6 ∙ Contents verify", "F7 ∙ Read EEprom",
    "F8 ∙ MCU identification", "F9 ∙ MCU lock ",
};

// The check marks are put on these rows by PortRow, SizeRow and ProtectionRow, and the options
// dialog walks the same ten choices by index, so the order must stay in step with both.
const char* const kOptionTexts[] = {
    "Port          : 378 (lpt1:)",
    "                278 (lpt2:)",
    "                3BC (lpt3:)",
    "MCU type      : 1051",
    "                2051",
    "                4051",
    "                AUTO",
    "Protection    : No protection",
    "                Write protection",
    "                Read/write protection",
};

const std::string& StatusText() {
  static const std::string text =
      Cp(" F1∙Help  │ F10∙Setup │ Alt+X∙Exits │ Alt+S∙Programming sequence setup");
  return text;
}

// A title of 80 characters would wrap the cursor into row 2 and clear it.
constexpr size_t kTitleWidth = kScreenCols - 1;

// Row 25 counts from the top of the current window, so the whole-screen window must be set first.
void WriteStatusLine() {
  MoveCursor(1, 25);
  WriteText(StatusText());
  ClearToLineEnd();
}

// Leaves the panel's window and its text colour set, so the caller can write the entries straight
// away in panel coordinates.
void DrawPanel(int left, int top, int right, int bottom, const char* heading) {
  SetWindow(left, top, right, bottom);
  FillWindow(' ', ByDisplay(kPanel));
  TextAttribute = ByDisplay(kHeading);
  MoveCursor(1, 1);
  WriteText(heading);
  ClearToLineEnd();
  TextAttribute = ByDisplay(kPanelText);
}

void DrawMainScreen() {
  State.ViewOffset = 0;
  SetWholeScreenWindow();
  if (State.ColorDisplay)
    FillWindow(' ', kBackdropColour);
  else
    FillWindow(kBackdropMonoChar, kInverse);
  TextAttribute = ByDisplay(kPanel);
  MoveCursor(1, 1);
  WriteText(MainTitle());
  ClearToLineEnd();
  DrawMainHexView(0);

  DrawPanel(2, 3, 24, 11, " Operations");
  for (int i = 0; i < 8; ++i) {
    MoveCursor(1, i + 2);
    WriteText(Cp(kOperationTexts[i]));
  }

  DrawPanel(2, 13, 40, 23, " Programmer options");
  for (int i = 0; i < 10; ++i) {
    MoveCursor(2, i + 2);
    WriteText(kOptionTexts[i]);
  }
  WriteMark(PortRow(State.PortBase), kCheckMark);
  WriteMark(SizeRow(State.McuSize), kCheckMark);
  WriteMark(ProtectionRow(State.ProtectionMode), kCheckMark);

  SetWholeScreenWindow();
  TextAttribute = ByDisplay(kPanelText);
  WriteStatusLine();
  ReloadImage();
  // Nothing is assumed about the window or colour after the reload: both are set again before the
  // status line is rewritten.
  SetWholeScreenWindow();
  TextAttribute = ByDisplay(kPanelText);
  WriteStatusLine();
  PowerOff(State.PortBase);
  State.QuitRequested = 0;
}

void Scroll(int step) {
  if (ShiftFlags() & 0x03) return;
  int offset = State.ViewOffset + step;
  // The last offset that still fills a view of 128 bytes: with 2048 bytes it is 1920, so PgDn from
  // 1904 asks for 2032 and stops at 1920.
  int last = State.McuSize - 128;
  if (offset > last) offset = last;
  // Must come after the upper limit: with McuSize 0 that limit is -128, and this brings the offset
  // back to 0.
  if (offset < 0) offset = 0;
  State.ViewOffset = static_cast<int16_t>(offset);
  DrawMainHexView(State.ViewOffset);
}

void LoadChosenFile() {
  const std::string name = SelectFile("*.bin;*.hex;*.ihx", 16, 7);
  // Marks of the old image go only when a file was chosen; a cancelled dialog keeps them.
  if (name != kNoFile) State.DifferingBytes.clear();
  LoadImage(name);
}

// ChipOperation takes a plain function without a result, so this carries to LogSequenceRun whether
// the sequence was started.
bool sequenceRan = false;

// Programming an image that nothing was put into is most likely a forgotten load.
bool GoOnWithNothingLoaded() {
  if (!State.SequenceOptions()[2]) return true;
  // A sequence that identifies the chip first may program another size than McuSize's now.
  const std::string what = NothingLoadedText(!State.SequenceOptions()[0]);
  if (what.empty()) return true;
  State.HelpTopic = topic::NothingLoaded;
  return AskToGoOn({"F5 with no image loaded: " + what, "Enter goes on, Esc stops, F1 says why"});
}

void ProgramWithSizeCheck() {
  sequenceRan = false;
  if (!GoOnWithNothingLoaded()) {
    DrawMainHexView(State.ViewOffset);
    return;
  }
  if (State.ImageLength > State.McuSize) {
    State.HelpTopic = topic::ImageTooLarge;
    if (AskYesNo(Cp("Ucitani fajl veci od EEproma µC! Nastavak [D/N]?"))) sequenceRan = true;
  } else {
    sequenceRan = true;
  }
  if (sequenceRan) RunSequence();
  DrawMainHexView(State.ViewOffset);
}

// The log's line for an F5 that ran: the stages chosen as the batch face's letters, and the
// first chosen stage the run did not pass.
void LogSequenceRun(ChipRecord& record) {
  if (!sequenceRan || !ChipLogOpen()) return;
  static_cast<ChipFindings&>(record) = State.Found;
  record.loaded = State.Loaded;
  const char kStages[] = "IEWVX";
  const SequenceOutcome& outcome = LastSequenceOutcome();
  for (int i = 0; i < 5; ++i)
    if (State.SequenceOptions()[i]) record.steps += kStages[i];
  const bool passed = !State.ErrorFlag;
  // Programming ran once it was reached; the widest pulse since its start is this run's.
  if (State.SequenceOptions()[2] && outcome.StepsPassed >= 2)
    record.progPulseMaxUs = WidestProgPulseUs();
  if (State.SequenceOptions()[2] && outcome.StepsPassed >= 3) NoteWritten(record);
  if (!passed) {
    for (int i = outcome.StepsPassed; i < 5 && !record.failedStep; ++i)
      if (State.SequenceOptions()[i]) record.failedStep = kStages[i];
    if (!outcome.LockPassed) record.failedStep = 'X';
    if (record.failedStep) record.reason = FailureReason(record, record.failedStep);
  }
  Error err;
  if (LogChip(record, passed, &err)) return;
  // The line the batch face prints, so that both faces say the same cause.
  MessageBox(BoxPieces(LogLineLost(err)));
}

// A chip operation of the main screen, and after it why it failed when the port let it down.
void ChipOperation(void (*operation)()) {
  State.ErrorFlag = 0;
  State.DifferingBytes.clear();  // marks of an earlier verify no longer say what the chip holds
  BeginPortStep();
  operation();
  if (State.ErrorFlag) ShowPortFailure();
}

void AskToLeave() {
  State.HelpTopic = topic::Leave;
  // Only asks and notes the answer; the key loop leaves once the board is powered down.
  if (AskYesNo("Leave program [Y/N] ?")) State.QuitRequested = 1;
}

// Runs the action of a key without a character; false for Alt+C, after which the whole screen
// has been drawn again.
bool RunAction(uint8_t code) {
  switch (code) {
    case scan::F1:
      ShowHelp();
      break;
    case scan::F2:
      SaveImage();
      break;
    case scan::F3:
      LoadChosenFile();
      break;
    case scan::F4:
      ChipOperation(EraseAndBlankCheck);
      break;
    case scan::F5: {
      ChipRecord record = NewChipRecord();
      State.Found = ChipFindings{};
      ChipOperation(ProgramWithSizeCheck);
      LogSequenceRun(record);
      break;
    }
    case scan::F6:
      ChipOperation(VerifyMcu);
      break;
    case scan::F7:
      ChipOperation(ReadMcu);
      break;
    case scan::F8:
      ChipOperation(IdentifyWithMark);
      break;
    case scan::F9:
      ChipOperation(LockWithPrompt);
      break;
    case scan::F10:
      OptionsDialog();
      break;
    case scan::Up:
      Scroll(-16);
      break;
    case scan::PgUp:
      Scroll(-128);
      break;
    case scan::Down:
      Scroll(16);
      break;
    case scan::PgDn:
      Scroll(128);
      break;
    case scan::AltX:
      AskToLeave();
      break;
    case scan::AltS:
      SequenceSetup();
      break;
    case scan::AltB:
      ChipOperation(BlankCheckOnly);
      break;
    case scan::AltI:
      MessageBox(FiguresLines());
      break;
    case scan::AltC:
      State.ColorDisplay = State.ColorDisplay ? 0 : 1;
      DrawMainScreen();
      return false;
    default:
      break;
  }
  return true;
}

[[noreturn]] void LeaveProgram() {
  SetWholeScreenWindow();
  TextAttribute = kPlain;
  ClearWindow();
  // Saved before the directory change, which can end the program through Fatal.
  SaveSettings();
  if (Error err; !ChangeDir(State.StartDirectory, &err)) Fatal(err);
  ExitProgram(0);
}

}  // namespace

std::string MainTitle() {
  std::string title = Cp(" Vemko V2.5 │ AT89C1051/2051/4051 programmer on ") + PortDescription();
  if (title.size() > kTitleWidth) title.resize(kTitleWidth);
  return title;
}

void RunMainScreen() {
  SetConsoleMode(ConsoleMode::Grid);
  DrawMainScreen();
  // A port that could not be opened is said once, when the screen first comes up.
  ShowPortProblems();
  for (;;) {
    State.HelpTopic = topic::MainScreen;
    bool redraw = true;
    // A key without a character arrives as 0 followed by its code, hence the second read; a
    // character key does nothing but cause the repaint.
    if (GetKey() == 0) redraw = RunAction(GetKey());
    if (redraw) {
      // An action may leave a smaller window set, and the title and status rows are whole-screen
      // coordinates. The title is built anew because the action may have changed the port.
      SetWholeScreenWindow();
      TextAttribute = ByDisplay(kPanel);
      MoveCursor(1, 1);
      WriteText(MainTitle());
      ClearToLineEnd();
      WriteStatusLine();
      PowerOff(State.PortBase);
    }
    // What the port had to say during the action (a stretched pulse, no real-time scheduling),
    // with the board powered down.
    ShowPortProblems();
    if (State.QuitRequested) LeaveProgram();
  }
}

void MainScreen() {
  StartFullScreen();
  RunMainScreen();
}

}  // namespace vemko
