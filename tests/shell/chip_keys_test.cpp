// The main screen's operation keys against the simulated board.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "main_screen_fixture.h"
#include "recording_port.h"

namespace vemko::test {
namespace {

// Each key read takes a screen shot and then runs observed.onRead, which adds one entry to each
// vector below, so shot i and entry i belong to the same moment. The read that finds the keys used
// up counts too: three keys give four shots. A test that clears the shots between runs must also
// clear the vectors it indexes by shot.
class ChipKeysTest : public OnMainScreen<SimTest> {
 protected:
  void SetUp() override {
    OnMainScreen<SimTest>::SetUp();
    UsePort(&recorder, 0x378);
    observed.onRead = [this] {
      // The log's size now is the index of the next access, which FirstAccessAfter looks up; its
      // at() throws when no access followed the read.
      logAtRead.push_back(recorder.log.size());
      topics.push_back(State.HelpTopic);
      poweredDown.push_back((board.ControlRegister() & 0x03) == 0);
      vppOnAtRead.push_back(board.VppOn());
    };
  }
  // The first port access after the key read of shot i.
  PortAccess FirstAccessAfter(size_t i) const { return recorder.log.at(logAtRead.at(i)); }
  // Chip-size marks: rows 17, 18, 19 for 1051, 2051, 4051 (column 18).
  std::string SizeMarks(size_t shot) const {
    // Reads top to bottom, one character a row: "√  " is 1051, " √ " is 2051 and "  √" is 4051;
    // three blanks mean no mark.
    return Text(shot, 18, 17, 1) + Text(shot, 18, 18, 1) + Text(shot, 18, 19, 1);
  }

  RecordingPort recorder{board};
  std::vector<bool> vppOnAtRead;
  std::vector<size_t> logAtRead;
  std::vector<uint16_t> topics;
  std::vector<bool> poweredDown;
};

TEST_F(ChipKeysTest, IdentificationMovesTheSizeMark) {
  UseChip("4051");
  State.McuSize = 1024;
  keys.Scan(scan::F8).Char('x');
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(SizeMarks(0), "√  ");
  EXPECT_EQ(SizeMarks(1), "  √");
  EXPECT_EQ(State.McuSize, 4096);
  EXPECT_NE(RowText(Shot(1), 3).find("(4.0KB)"), std::string::npos);
  // The expected value is copied from the access itself, so just the other two fields are tested.
  EXPECT_EQ(FirstAccessAfter(0), (PortAccess{false, PortReg::Data, FirstAccessAfter(0).value}))
      << "F8 powers the board up first";
  EXPECT_TRUE(poweredDown[1]);
}

TEST_F(ChipKeysTest, IdentificationWithoutAChipLeavesTheMark) {
  UseChip("none");
  keys.Scan(scan::F8).Char(' ').Char(' ');
  EXPECT_EQ(Run(), -1);
  // Shot 0 is the main screen at F8, 1 the first box, 2 the signature reading and 3 the main
  // screen again.
  ASSERT_EQ(observed.shots.size(), 4u);
  EXPECT_TRUE(BoxSays(1, "! Neidentifikovan MCU !"));
  EXPECT_TRUE(BoxSays(2, "Signature FF FF FF FF: no chip answers (F1: what reads so)"));
  EXPECT_EQ(topics[1], 5);
  EXPECT_EQ(topics[2], 5) << "F1 on the reading opens the identification's page";
  EXPECT_EQ(SizeMarks(1), "   ") << "the mark is away while the box is up";
  EXPECT_EQ(SizeMarks(3), " √ ");
  EXPECT_EQ(State.McuSize, 2048);
}

TEST_F(ChipKeysTest, AutoIdentifiesWithoutPoweringUp) {
  State.McuSize = 4096;
  keys.Scan(scan::F10);
  // Six steps down bring the menu to AUTO. Shot 0 is at F10 and shots 1 to 6 at the Downs, so shot
  // 7 is at Enter with the old mark and shot 8 at Esc with the new one.
  for (int i = 0; i < 6; ++i) keys.Scan(scan::Down);
  keys.Char(13).Char(27);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Text(7, 19, 20, 4), "AUTO");
  EXPECT_EQ(SizeMarks(7), "  √");
  EXPECT_EQ(SizeMarks(8), " √ ");
  EXPECT_EQ(State.McuSize, 2048);
  EXPECT_EQ(FirstAccessAfter(7).reg, PortReg::Control) << "straight into the identification";
  EXPECT_EQ(Text(8, 18, 20, 1), " ") << "AUTO never carries a mark";
}

TEST_F(ChipKeysTest, AutoWithoutAChipPutsTheMarkBack) {
  UseChip("none");
  State.McuSize = 1024;
  keys.Scan(scan::F10);
  for (int i = 0; i < 6; ++i) keys.Scan(scan::Down);
  keys.Char(13).Char(' ').Char(' ').Char(27);
  EXPECT_EQ(Run(), -1);
  // Eleven keys give twelve shots: 7 is at Enter on AUTO, 8 and 9 are the two boxes, 10 is the
  // menu with the mark back.
  ASSERT_EQ(observed.shots.size(), 12u);
  EXPECT_TRUE(BoxSays(8, "! Neidentifikovan MCU !"));
  EXPECT_TRUE(BoxSays(9, "Signature FF FF FF FF: no chip answers (F1: what reads so)"));
  EXPECT_EQ(SizeMarks(10), "√  ");
  EXPECT_EQ(State.McuSize, 1024);
}

// On a port that is not connected every chip key fails and says why, in one box of the port's
// reason, never with the operation's own result.
TEST_F(ChipKeysTest, EveryChipKeyOnADeadPortSaysWhy) {
  const std::string reason =
      "vemko: cannot open /dev/parport9: no such device; or use --port=sim to try the "
      "simulated board";
  DisconnectedPort dead(reason);
  UsePort(&dead, 0x378);
  // Mode 1 gives F9 a lock bit to write. F9 also asks first, hence its "y" in the table.
  State.ProtectionMode = 1;
  const struct {
    uint8_t key;
    const char* answer;  // typed before the reason's box
  } cases[] = {{scan::F4, ""}, {scan::F6, ""}, {scan::F7, ""}, {scan::F8, ""}, {scan::F9, "y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    observed.shots.clear();
    keys.Scan(c.key);
    for (const char* a = c.answer; *a; ++a) keys.Char(*a);
    keys.Char(' ');
    EXPECT_EQ(Run(), -1);
    // F4 gives three shots, so the box is shot 1 and the main screen shot 0; F9 gives four, with
    // its question in shot 1 and the box in shot 2. Counting from the end serves both.
    const size_t box = observed.shots.size() - 2;  // the reason's box, then the next key
    EXPECT_TRUE(
        BoxSays(box, "vemko: cannot open /dev/parport9: no such device; or use --port=sim"));
    EXPECT_TRUE(BoxSays(box, "to try the simulated board", 2));
    EXPECT_FALSE(BoxSays(box - 1, "to try the simulated board", 2)) << "the reason said once";
    for (size_t i = 0; i < observed.shots.size(); ++i)
      for (const char* success : {"EEprom blank", "Contents MATCH", "MCU write protected"})
        EXPECT_FALSE(BoxSays(i, success)) << i;
    EXPECT_EQ(State.ErrorFlag, 1);
  }
}

// The lock bits expected on the chip after F9 in the given mode; bit 2 comes only together with
// bit 1.
struct LockCase {
  uint8_t mode;
  const char* message;
  bool lock1, lock2;
};

TEST_F(ChipKeysTest, LockAnsweredYesWritesTheLockBitsOfTheMode) {
  for (const LockCase& c : {LockCase{1, "MCU write protected", true, false},
                            LockCase{2, "MCU read/write protected ", true, true}}) {
    SCOPED_TRACE(c.mode);
    UseChip("2051");
    board.ClearLog();
    // Shots, topics and power states are emptied together, so that index 1 is the question and
    // index 2 the message in both rounds.
    observed.shots.clear();
    topics.clear();
    poweredDown.clear();
    State.ProtectionMode = c.mode;
    keys.Scan(scan::F9).Char('y').Char(' ');
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(observed.shots.size(), 4u);
    EXPECT_TRUE(BoxSays(1, "Do you want to protect your ATMEL MCU [Y/N]?"));
    EXPECT_EQ(topics[1], 0);
    EXPECT_TRUE(BoxSays(2, c.message));
    EXPECT_EQ(topics[2], 8);
    EXPECT_EQ(board.LockBit1(), c.lock1);
    EXPECT_EQ(board.LockBit2(), c.lock2);
    std::vector<SimOpKind> kinds;
    for (const SimOp& op : board.Log().ops) kinds.push_back(op.kind);
    std::vector<SimOpKind> want = {SimOpKind::LockBit1};
    if (c.lock2) want.push_back(SimOpKind::LockBit2);
    EXPECT_EQ(kinds, want) << "bit 1 first";
    EXPECT_TRUE(poweredDown[3]);
  }
}

// Lock bit 2 is written last and leaves 12 V on; nobody is kept waiting with it: F9's message,
// and F5's lock message and report, with each protection mode.
TEST_F(ChipKeysTest, NoKeyIsReadWithTwelveVoltsOn) {
  struct Case {
    bool f9;
    uint8_t mode;
    bool messages;
  };
  for (const Case& c :
       {Case{true, 0, true}, Case{true, 1, true}, Case{true, 2, true}, Case{false, 0, true},
        Case{false, 1, true}, Case{false, 2, true}, Case{false, 1, false}, Case{false, 2, false}}) {
    SCOPED_TRACE(std::string(c.f9 ? "F9" : "F5") + " mode " + std::to_string(c.mode) +
                 (c.messages ? " with messages" : " without messages"));
    // A mode 0 round expects both bits clear even straight after a mode 2 round, so the chip must
    // start unlocked each time.
    UseChip("2051");
    board.ClearLog();
    observed.shots.clear();
    vppOnAtRead.clear();
    State.ProtectionMode = c.mode;
    // F5 runs only the lock, then the report.
    for (int i = 0; i < kSequenceChoices; ++i)
      State.SequenceOptions()[i] = i == 4 || i == 5 || (i == 6 && c.messages);
    if (c.f9)
      keys.Scan(scan::F9).Char('y').Char(27);
    else
      keys.Scan(scan::F5).Char(27).Char(27);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(board.LockBit1(), c.mode >= 1);
    EXPECT_EQ(board.LockBit2(), c.mode == 2);
    // One switch-on per lock bit: 0, 1 or 2, as the mode says. In modes 1 and 2 this proves that
    // 12 V was on during the run, so finding it off at the key reads below means something.
    EXPECT_EQ(board.Summary().vppOnCount, static_cast<uint32_t>(c.mode));
    ASSERT_GE(vppOnAtRead.size(), 3u);
    for (size_t i = 0; i < vppOnAtRead.size(); ++i)
      EXPECT_FALSE(vppOnAtRead[i]) << "key read " << i;
    // The waits were the lock's message or the report, not only the main screen's.
    bool report = false;
    for (const ScreenGrid& shot : observed.shots)
      for (int row = 1; row <= kScreenRows; ++row)
        report = report || RowText(shot, row).find("Programming report") != std::string::npos;
    EXPECT_EQ(report, !c.f9);
  }
}

TEST_F(ChipKeysTest, ReadBackVerifyAndEraseRunTheirOperations) {
  FillChip({0x12, 0x34, 0x56});
  keys.Scan(scan::Down).Scan(scan::F7).Scan(scan::F6).Char(' ').Scan(scan::Down);
  std::vector<int> offsets;
  // Replaces the fixture's callback, so logAtRead, topics and the other vectors stay empty in this
  // test.
  observed.onRead = [&] { offsets.push_back(State.ViewOffset); };
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(State.Image[0], 0x12);
  EXPECT_EQ(State.Image[2], 0x56);
  EXPECT_EQ(State.Image[3], 0xFF);
  // The read-back shows address 0 and keeps the offset, from which the next scroll goes on.
  EXPECT_EQ(Text(2, 26, 4, 12), " 0000 12 34 ");
  // One entry a read: 0 at the first Down, 16 at F7, F6, the box and the second Down, then 32 at
  // the last read, which the view shows in hex as 0020.
  EXPECT_EQ(offsets, (std::vector<int>{0, 16, 16, 16, 16, 32}));
  EXPECT_TRUE(BoxSays(3, "Contents MATCH"));
  EXPECT_EQ(Text(5, 26, 4, 6), " 0020 ");
  board.ClearLog();
  keys.Scan(scan::F4);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 1);
}

TEST_F(ChipKeysTest, AltCLoadsTheNamedFileAgainOverTheReadBack) {
  WriteFile("a.bin", "\x5A\x5A");
  for (const char* name : {"a.bin", "**"}) {
    SCOPED_TRACE(name);
    FillChip({0x12, 0x34, 0x56});
    observed.shots.clear();
    State.ReadFileName = name;
    keys.Scan(scan::F7).Scan(scan::AltC).Char('x');
    EXPECT_EQ(Run(), -1);
    // The second name stands for no file, so Alt+C has nothing to load: the row stays 12 34 56,
    // while a.bin makes it 5A 5A 56.
    bool named = State.ReadFileName != kNoFile;
    EXPECT_EQ(Text(1, 26, 4, 12), " 0000 12 34 ");
    // The file covers only its own length; the rest keeps what was read back.
    EXPECT_EQ(Text(2, 26, 4, 15), named ? " 0000 5A 5A 56 " : " 0000 12 34 56 ");
    EXPECT_EQ(RowText(Shot(2), 3).find(" File contents a.bin") != std::string::npos, named);
  }
}

// Alt+I names what the read left past the file's end; with --fill the load clears it.
TEST_F(ChipKeysTest, AltINamesWhatAReadLeftPastTheFile) {
  WriteFile("a.bin", "\x5A\x5A");
  State.ReadFileName = "a.bin";
  // -1 leaves the rest of the image alone and 0xFF fills it. The file has 2 bytes, so the rest
  // starts at 0x0002 and ends at 0x07FF, the last byte of a 2048-byte chip. With the fill, the
  // 0x56 read into address 2 turns to FF and the box goes straight on to the chip's line.
  for (int fill : {-1, 0xFF}) {
    SCOPED_TRACE(fill);
    State.LoadFill = static_cast<int16_t>(fill);
    FillChip({0x12, 0x34, 0x56});
    observed.shots.clear();
    keys.Scan(scan::F7).Scan(scan::AltC).Scan(scan::AltI).Char('x');
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(observed.shots.size(), 5u);
    EXPECT_TRUE(BoxSays(3, "Image a.bin: 2 bytes"));
    if (fill < 0) {
      EXPECT_TRUE(BoxSays(3, "  0x0002-0x07FF: what an earlier load or read left", 3))
          << RowText(Shot(3), 14);
    } else {
      EXPECT_TRUE(BoxSays(3, "Chip 0x0000-0x07FF:", 3)) << RowText(Shot(3), 14);
      EXPECT_EQ(Text(3, 26, 4, 15), " 0000 5A 5A FF ");
    }
  }
}

TEST_F(ChipKeysTest, SaveAsksForTheNameOnTheStatusLine) {
  State.Image[0] = 0xA5;
  keys.Scan(scan::F2).Text("out").Char(13).Char('x');
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(topics[1], 1);
  EXPECT_EQ(Text(1, 13, 25, 11), "File name :");
  std::string saved = ReadFile("out.BIN");
  // The whole chip size is saved, though the test set byte 0 alone, and the name typed without an
  // extension gets .BIN.
  ASSERT_EQ(saved.size(), 2048u);
  EXPECT_EQ(static_cast<uint8_t>(saved[0]), 0xA5);
}

TEST_F(ChipKeysTest, LoadPicksTheFileInTheDialog) {
  WriteFile("a.bin", std::string(100, '\x5A'));
  keys.Scan(scan::F3).Scan(scan::Down).Char(13).Char('x');
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Text(1, 16, 7, 12), "Load file...");
  EXPECT_EQ(topics[1], 2);
  EXPECT_EQ(State.ImageLength, 100);
  EXPECT_EQ(State.Image[99], 0x5A);
  // 100 / 1024 is 0.098, shown as 0.1KB.
  EXPECT_NE(RowText(Shot(3), 3).find(" File contents a.bin(0.1KB)"), std::string::npos);
}

// The file picked in the dialog is removed as Enter is read: the load ends the program with
// error 2 and the file's name; the image and the settings file stay as they were.
TEST_F(ChipKeysTest, FileThatVanishesAfterTheDialogEndsWithError2) {
  WriteFile("a.bin", std::string(100, '\x5A'));
  const std::string settings = ReadFile("vemko.cfg");
  State.Image.fill(0x11);
  observed.onRead = [this] {
    // The shot is stored before the callback runs, so a count of 3 means the third read, that of
    // Enter.
    if (observed.shots.size() == 3) std::remove(Path("a.bin").c_str());
  };
  keys.Scan(scan::F3).Scan(scan::Down).Char(13).Char('x');
  std::string message;
  try {
    // Called without Run, so that the ExitRequest is caught here with its code and message; a
    // normal return is a failure.
    RunMainScreen();
    ADD_FAILURE() << "the main screen returned";
  } catch (const ExitRequest& e) {
    EXPECT_EQ(e.code, 2);
    message = e.message;
  }
  EXPECT_EQ(message, "vemko: error 2: cannot open 'a.bin': No such file or directory");
  EXPECT_EQ(State.Image[0], 0x11);
  EXPECT_EQ(ReadFile("vemko.cfg"), settings);
}

// The file chosen in a subdirectory stays the image's file after the dialog has gone back up:
// Alt+C draws the screen again and loads that file, under the name it was chosen by.
TEST_F(ChipKeysTest, AltCAfterBrowsingReloadsTheChosenFile) {
  std::filesystem::create_directory(Path("sub"));
  WriteFile("sub/s1.bin", std::string(100, '\x5A'));
  keys.Scan(scan::F3).Scan(scan::Down).Char(13).Scan(scan::Down).Char(13);  // sub, s1.bin
  keys.Scan(scan::F3).Char(13).Char(27).Char(' ');                          // "..", Esc
  keys.Scan(scan::AltC).Char('x');
  EXPECT_EQ(Run(), -1);
  // The current directory is the parent again and holds no s1.bin of its own, so the bare name in
  // ReadFileName is not enough for the reload. A load that cannot open its file ends the program,
  // and Run would not give -1.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir));
  EXPECT_EQ(State.ReadFileName, "s1.bin");
  EXPECT_EQ(State.ColorDisplay, 0);
  EXPECT_EQ(State.ImageLength, 100);
  EXPECT_EQ(State.Image[99], 0x5A);
  EXPECT_NE(RowText(Shot(observed.shots.size() - 1), 3).find(" File contents s1.bin(0.1KB)"),
            std::string::npos);
}

TEST_F(ChipKeysTest, LoadLeftWithEscLoadsNothing) {
  keys.Scan(scan::F3).Char(27).Char(' ').Char('x');
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(BoxSays(2, "Operation interrupted"));
  EXPECT_EQ(ScreenDiff(Shot(3), Shot(0)).empty(), false);  // the status line is redrawn
  EXPECT_NE(RowText(Shot(3), 3).find(" MCU memory contents (2.0KB)"), std::string::npos);
}

// F5 with only the erase chosen, no report and no messages, so that it runs without a key.
class ProgramKeyTest : public ChipKeysTest {
 protected:
  void SetUp() override {
    ChipKeysTest::SetUp();
    // Each option is written, so nothing from the base SetUp remains. 1 is the erase; other tests
    // here use 4 for the lock, 5 for the report, 6 for the messages and 7 for leaving the program.
    for (int i = 0; i < kSequenceChoices; ++i) State.SequenceOptions()[i] = i == 1;
  }
};

TEST_F(ProgramKeyTest, ALongerImageAsksFirstAndOnlyYesOrNoAnswers) {
  State.ImageLength = 4096;
  // Shots 1 to 3 show the question at d, Enter and N; N goes back to the main screen, shot 4. The
  // second F5 asks again in shot 5, and shot 6 is the first read after the erase.
  keys.Scan(scan::F5).Char('d').Char(13).Char('N').Scan(scan::F5).Char('y').Char('x');
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 8u);
  EXPECT_TRUE(BoxSays(1, "Ucitani fajl veci od EEproma µC! Nastavak [D/N]?"));
  EXPECT_EQ(topics[1], 9);
  EXPECT_EQ(ScreenDiff(Shot(3), Shot(1)), "") << "D and Enter are no answers";
  EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 1) << "only after the yes";
  EXPECT_TRUE(poweredDown[6]);
}

TEST_F(ProgramKeyTest, AnImageAsLongAsTheChipRunsAtOnce) {
  // The limit itself: 2048 bytes on a 2048-byte chip are not longer, so nothing is asked.
  State.ImageLength = 2048;
  keys.Scan(scan::F5).Char('x');
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 3u);
  EXPECT_EQ(ScreenDiff(Shot(1), Shot(0)).empty(), false) << "the status line is redrawn";
  EXPECT_EQ(RowText(Shot(1), 12), RowText(Shot(0), 12)) << "no question";
  EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 1);
}

TEST_F(ProgramKeyTest, ASequenceThatLeavesEndsTheProgram) {
  State.SequenceOptions()[7] = 1;
  State.ColorDisplay = 0;
  keys.Scan(scan::F5);
  // 0 is the main screen's own return, while the runs that use up their keys give -1. No key
  // follows F5, so a sequence that did not leave would show as -1.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 1);
  EXPECT_EQ(static_cast<uint8_t>(ReadFile("vemko.cfg")[2]), 0);
  EXPECT_EQ(static_cast<uint8_t>(ReadFile("vemko.cfg")[14]), 1);
  EXPECT_EQ(ScreenDiff(Screen(), ExpectedScreen().grid), "");
}

}  // namespace
}  // namespace vemko::test
