// The tray of simulated chips: its entries, the files it reads before anything runs, and the
// chips going through the socket one after another.
#include "board/sim_tray.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/sim_state.h"
#include "fixture.h"
#include "sim_fixture.h"

namespace vemko::test {
namespace {

// A refused token checks only the return value; what it leaves in the chip is not looked at.
TEST(SimTrayToken, NamesAFreshChipOrNothing) {
  const struct {
    const char* token;
    bool ok;
    SimChip chip;
    bool lock1, lock2;
  } cases[] = {
      {":blank:2051", true, SimChip::C2051, false, false},
      {":blank:1051", true, SimChip::C1051, false, false},
      {":locked-write:4051", true, SimChip::C4051, true, false},
      {":locked-rw:1051", true, SimChip::C1051, true, true},
      {":none", true, SimChip::None, false, false},
      {":blank:none", false, SimChip::None, false, false},
      {":blank:3051", false, SimChip::None, false, false},
      {":blank:", false, SimChip::None, false, false},
      {":locked:2051", false, SimChip::None, false, false},
      {":none:2051", false, SimChip::None, false, false},
      {"blank:2051", false, SimChip::None, false, false},
      {":BLANK:2051", false, SimChip::None, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    SimChipState chip;
    // The state is dirtied first, so the 0xFF check below shows that parsing resets the whole chip
    // and does not only set its type and locks.
    chip.flash[5] = 0x12;
    ASSERT_EQ(ParseSimTrayToken(c.token, chip), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(chip.chip, c.chip);
    EXPECT_EQ(chip.lock1, c.lock1);
    EXPECT_EQ(chip.lock2, c.lock2);
    EXPECT_EQ(chip.flash[5], 0xFF) << "a fresh chip is blank";
  }
}

// An empty entries list in a row stands for a refused value. Entries are counted from 1, and a
// trailing comma makes one more, empty entry: "a.sim," fails at entry 2.
TEST(SimTraySplit, EntriesAtTheCommas) {
  const struct {
    const char* value;
    std::vector<std::string> entries;
    const char* why;
  } cases[] = {
      {"a.sim", {"a.sim"}, ""},
      {"a.sim,:none,dir/b.sim", {"a.sim", ":none", "dir/b.sim"}, ""},
      {"a.sim,,b", {}, "entry 2 is empty"},
      {",a.sim", {}, "entry 1 is empty"},
      {"a.sim,", {}, "entry 2 is empty"},
      {"", {}, "entry 1 is empty"},
      {"a.sim,:blank", {}, "':blank' is no fresh chip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> entries;
    std::string why;
    EXPECT_EQ(SplitSimTray(c.value, entries, why), c.entries.size() > 0);
    // A refusal must hand back no entries at all, even when good ones came first, as the a.sim of
    // "a.sim,,b" does.
    EXPECT_EQ(entries, c.entries);
    // Only the start of the message is compared, so text may follow it. The empty why of the good
    // rows matches anything.
    EXPECT_EQ(why.substr(0, std::string(c.why).size()), c.why);
  }
}

class SimTrayTest : public VemkoTest {
 protected:
  // A state file holding byte at address 0.
  void Keep(const std::string& name, uint8_t byte, SimChip chip = SimChip::C2051) {
    SimChipState st;
    st.chip = chip;
    st.flash[0] = byte;
    WriteFile(name, FormatSimState(st));
  }
  // Gives the error line, or "" on success. The tray belongs to the caller, so its locks can
  // outlive this call.
  std::string Read(const std::vector<std::string>& entries, SimTray& tray) {
    Error err;
    if (ReadSimTray(entries, &tray, &err)) return "";
    EXPECT_EQ(err.number, 1);
    return err.line;
  }
};

TEST_F(SimTrayTest, ADirectoryGivesItsStateFilesInNameOrder) {
  ASSERT_EQ(::mkdir(Path("tray").c_str(), 0755), 0);
  Keep("tray/b.sim", 0xB0);
  // Written after b.sim, so order of creation cannot pass for order of name.
  Keep("tray/a.sim", 0xA0, SimChip::C4051);
  // A leading dot alone does not exclude a file: this one is a state file and sorts first, as '.'
  // comes before 'a'.
  Keep("tray/.hidden", 0xC0);
  // Lock files are no entries, and one left behind that nobody holds does not keep a.sim from
  // being read.
  WriteFile("tray/a.sim.lock", "");
  // This text is no chip state, so the read can succeed only if such temporary names are passed
  // over.
  WriteFile("tray/.vemko-Xy12ab", "a temporary file left by a kill -9");
  WriteFile("tray/.vemko-0123456789abcdef.lock", "");
  // A directory inside the tray is passed over too, without an error.
  ASSERT_EQ(::mkdir(Path("tray/sub").c_str(), 0755), 0);
  SimTray tray;
  ASSERT_EQ(Read({"tray"}, tray), "");
  ASSERT_EQ(tray.chips.size(), 3u);
  EXPECT_EQ(tray.chips[0].name, "tray/.hidden");
  EXPECT_EQ(tray.chips[1].name, "tray/a.sim");
  EXPECT_EQ(tray.chips[1].path, Path("tray/a.sim"));
  EXPECT_EQ(tray.chips[1].state.chip, SimChip::C4051);
  EXPECT_EQ(tray.chips[1].state.flash[0], 0xA0);
  EXPECT_EQ(tray.chips[2].state.flash[0], 0xB0);
  EXPECT_EQ(tray.locks.size(), 3u);
  EXPECT_TRUE(FileExists("tray/b.sim.lock"));
}

TEST_F(SimTrayTest, AListMixesFilesAndFreshChips) {
  Keep("a.sim", 0x11);
  SimTray tray;
  ASSERT_EQ(Read({":none", "a.sim", ":locked-rw:4051"}, tray), "");
  ASSERT_EQ(tray.chips.size(), 3u);
  EXPECT_EQ(tray.chips[0].state.chip, SimChip::None);
  EXPECT_EQ(tray.chips[0].path, "");
  EXPECT_EQ(tray.chips[1].state.flash[0], 0x11);
  EXPECT_TRUE(tray.chips[2].state.lock2);
  // Only a.sim has a file to guard; the two fresh chips take no lock.
  EXPECT_EQ(tray.locks.size(), 1u);
}

TEST_F(SimTrayTest, BadEntriesAreSaidBeforeAnythingRuns) {
  Keep("a.sim", 0x11);
  WriteFile("junk.sim", "not a chip\n");
  ASSERT_EQ(::mkdir(Path("empty").c_str(), 0755), 0);
  // Opening a FIFO to read normally waits for a writer, and none comes here, so a reader that did
  // not look at the kind of file first could hang the test.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  const struct {
    std::vector<std::string> entries;
    std::string line;
  } cases[] = {
      {{"a.sim", "missing.sim"},
       "vemko: --sim-tray: 'missing.sim' does not exist; an entry is a state file of "
       "--sim-state, or a fresh chip such as :blank:2051"},
      {{"a.sim", ":none", "./a.sim"},
       "vemko: --sim-tray: './a.sim' is in the tray twice; a chip can be in it once"},
      {{"junk.sim"},
       "vemko: the simulated chip file '" + Path("junk.sim") +
           "' is damaged (line 1: not a simulated chip file); mend or remove it"},
      {{"empty"},
       "vemko: --sim-tray: the directory 'empty' holds no state files; make one with "
       "--sim-state=FILE, or name fresh chips such as :blank:2051"},
      {{"a.sim", "empty"},
       "vemko: --sim-tray: 'empty' is a directory; an entry is a state file of --sim-state, "
       "or a fresh chip such as :blank:2051"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new tray for each row, so no lock taken for a.sim in one row is still held by the tray of
    // another.
    SimTray tray;
    EXPECT_EQ(Read(c.entries, tray), c.line);
  }
  SimTray tray;
  EXPECT_NE(Read({"fifo"}, tray).find("'fifo' is not a plain file"), std::string::npos);
}

TEST_F(SimTrayTest, AChipAnotherRunHoldsIsRefused) {
  Keep("a.sim", 0x11);
  Keep("b.sim", 0x22);
  // This tray must stay alive to the end of the test, since it holds the locks that the second
  // read runs into. Both are in one process, so the locking has to conflict even there.
  SimTray first;
  ASSERT_EQ(Read({"a.sim", "b.sim"}, first), "");
  SimTray second;
  EXPECT_EQ(Read({":none", "b.sim"}, second),
            "vemko: simulated chip in use: another run holds 'b.sim'; wait for it to end");
}

// The chips are handed to the board directly, without reading or locking files. A state file that
// appears is therefore one the board saved.
class SimTrayBoardTest : public SimTest {
 protected:
  // The first and last chips have a path to be saved to; the middle one has none.
  std::vector<SimTrayChip> Tray() {
    SimTrayChip a, b, c;
    a.path = Path("a.sim");
    a.name = "a.sim";
    a.state.flash[0] = 0xA0;
    ParseSimTrayToken(":blank:4051", b.state);
    b.name = ":blank:4051";
    c.path = Path("c.sim");
    c.name = "c.sim";
    c.state.chip = SimChip::C1051;
    return {a, b, c};
  }
  SimChipState Kept(const std::string& name) {
    SimChipState st;
    bool found = false;
    Error err;
    EXPECT_TRUE(LoadSimState(Path(name), st, found, &err)) << err.line;
    // Checked apart from the load itself, so that a file never written does not pass as a default
    // chip.
    EXPECT_TRUE(found) << name;
    return st;
  }
  // A byte programmed the way the board's lines do it: write mode, 12 V, a PROG pulse.
  void Program(uint8_t value) {
    PortWrite(0x37A, 0);
    PortWrite(0x378, 0);
    PortWrite(0x37A, 2);
    PortWrite(0x378, 0x02 | 0x20 | 0x01 | 0x40);  // PROG high, write mode, latch
    // The highest bit goes first: 0x08 carries the bit and 0x80 rises to clock it in. For 0x20
    // only the third pass, bit 5, writes 0x6B and 0xEB; the others write 0x63 and 0xE3.
    for (int bit = 7; bit >= 0; --bit) {
      const uint8_t ser = (value >> bit) & 1 ? 0x08 : 0;
      PortWrite(0x378, 0x63 | ser);
      PortWrite(0x378, 0xE3 | ser);
    }
    PortWrite(0x378, 0x23);
    PortWrite(0x37A, 3);
    // Bit 0x02 falls here and rises again in the next write, which is the PROG pulse.
    PortWrite(0x378, 0x21);
    PortWrite(0x378, 0x23);
    // The write cycle passes on the simulated clock, so the test does not really wait for it.
    clock.Advance(kSimWriteCycleUs);
    PortWrite(0x37A, 0);
  }
};

TEST_F(SimTrayBoardTest, EachChipLeavesTheSocketIntoItsOwnFile) {
  board.UseTray(Tray());
  EXPECT_EQ(board.SocketName(), "a.sim");
  EXPECT_EQ(board.Flash()[0], 0xA0);
  EXPECT_TRUE(board.ChipWaiting());
  board.Flash()[0] = 0xA0;
  Program(0x20);  // A0 and 20
  // Programming only clears bits: 1010 0000 and 0010 0000 give 0010 0000.
  EXPECT_EQ(board.Flash()[0], 0x20);

  board.NextChip();
  EXPECT_EQ(Kept("a.sim").flash[0], 0x20) << "written back as it left the socket";
  EXPECT_EQ(board.Chip(), SimChip::C4051);
  EXPECT_EQ(board.SocketName(), ":blank:4051");
  EXPECT_EQ(board.Flash()[0], 0xFF);
  Program(0x33);

  board.NextChip();
  EXPECT_FALSE(FileExists(":blank:4051")) << "a fresh chip goes nowhere";
  EXPECT_EQ(board.Chip(), SimChip::C1051);
  EXPECT_FALSE(board.ChipWaiting());
  EXPECT_FALSE(FileExists("c.sim")) << "nothing changed it yet";
  Program(0x44);
  // No chip is waiting, so this must leave the programmed chip in the socket for Release to save.
  board.NextChip();
  EXPECT_EQ(board.Chip(), SimChip::C1051) << "the last chip stays once the tray is empty";
  board.Release();
  EXPECT_EQ(Kept("c.sim").flash[0], 0x44);
  EXPECT_EQ(Kept("c.sim").chip, SimChip::C1051);
  // Saving the later chips did not touch the file of the first.
  EXPECT_EQ(Kept("a.sim").flash[0], 0x20);
}

// The guardian is forked once, with the first chip in the socket; after a kill -9 it must save
// the chip in the socket then to that chip's own file.
TEST_F(SimTrayBoardTest, AForkedCopyKeepsTheChipThatIsInTheSocketNow) {
  std::vector<SimTrayChip> tray = Tray();
  // Puts the chip with a file second; the fresh one would leave nothing on disk to check.
  std::swap(tray[1], tray[2]);
  board.UseTray(tray);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  // Forked while a.sim is in the socket. The change of chip and the programming happen later in
  // the parent, so the child can save them only if the board keeps that state where both processes
  // see it.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char byte;
    ::close(go[1]);
    // Waits until the parent has programmed the chip. Should the parent end early, the read meets
    // the end of the pipe and the child exits with 2; for that the child has to close its own
    // writing end first.
    const bool told = ::read(go[0], &byte, 1) == 1;
    board.Release();
    ::_exit(told ? 0 : 2);
  }
  ::close(go[0]);
  board.NextChip();
  Program(0x55);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  int status = 0;
  // The parent has not released its board yet, so after this wait c.sim can only be the child's
  // work.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Kept("c.sim").flash[0], 0x55);
  EXPECT_FALSE(FileExists("a.sim")) << "the first chip never changed";
}

}  // namespace
}  // namespace vemko::test
