#include "image/load_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "fixture.h"
#include "image/checksum.h"
#include "image/image_origin.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "screen_check.h"
#include "state/state.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

class LoadImageTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    State.McuSize = 2048;
    State.ColorDisplay = 1;
  }
  static std::string Bytes(size_t n, int seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return s;
  }
  std::string ImagePrefix(size_t n) const {
    return std::string(reinterpret_cast<const char*>(State.Image.data()), n);
  }
};

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) {
    ADD_FAILURE() << "cannot list /proc/self/fd";
    return -1;
  }
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

TEST_F(LoadImageTest, FileSizesInTheBatchFace) {
  struct Case {
    size_t size;
    bool accepted;
    std::string tail;  // what follows the opening line break
  };
  const std::string done = "Loading file f.bin " + Cp("***************") + " 100%\n";
  const Case cases[] = {
      {0, true, done},
      {100, true, done},
      {4096, true, done},
      {4097, false, "File size not approperiate (>4KB)\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    State.Image.fill(0x5A);
    State.ImageLength = 7;
    State.ImageFromFile = 0;
    out.text.clear();
    WriteFile("f.bin", Bytes(c.size, 3));
    LoadImage("f.bin");
    EXPECT_EQ(State.ReadFileName, "f.bin");
    EXPECT_EQ(out.text, "\n" + c.tail);
    if (c.accepted) {
      EXPECT_EQ(State.ImageLength, c.size);
      EXPECT_EQ(State.ImageFromFile, 1);
      EXPECT_EQ(ImagePrefix(c.size), Bytes(c.size, 3));
      if (c.size < kImageSize) {
        EXPECT_EQ(State.Image[c.size], 0x5A);
      }
    } else {
      EXPECT_EQ(State.ImageLength, 7);
      EXPECT_EQ(State.ImageFromFile, 0);
      EXPECT_EQ(ImagePrefix(kImageSize), std::string(kImageSize, '\x5A'));
    }
  }
}

TEST_F(LoadImageTest, ShortFileOverChipBytesLeavesTheRest) {
  for (int i = 0; i < 2048; ++i) State.Image[i] = static_cast<uint8_t>(0xC0 | (i & 0x0F));
  const std::string chip = ImagePrefix(2048);
  WriteFile("a.bin", Bytes(100));
  LoadImage("a.bin");
  EXPECT_EQ(ImagePrefix(100), Bytes(100));
  EXPECT_EQ(ImagePrefix(2048).substr(100), chip.substr(100));
  EXPECT_EQ(State.Image[2048], 0);
  EXPECT_EQ(State.ImageLength, 100);
}

TEST_F(LoadImageTest, NoFileMarkerReadsNothing) {
  State.ReadFileName = "old.bin";
  State.ImageLength = 5;
  LoadImage(kNoFile);
  EXPECT_EQ(State.ReadFileName, "old.bin");
  EXPECT_EQ(State.ImageLength, 5);
  EXPECT_EQ(State.ImageFromFile, 0);
  EXPECT_EQ(out.text, "\n");
  // The full-screen face still redraws the hex view.
  UseFullScreenFace();
  LoadImage(kNoFile);
  EXPECT_EQ(Row(3).substr(25, 28), " MCU memory contents (2.0KB)");
}

TEST_F(LoadImageTest, RefusedFileAfterGoodOneKeepsEarlierLengthInTitle) {
  WriteFile("good.bin", Bytes(100));
  WriteFile("big.bin", Bytes(4097));
  UseFullScreenFace();
  LoadImage("good.bin");
  keys.Char(' ');  // closes the message box
  LoadImage("big.bin");
  EXPECT_TRUE(keys.Empty());
  EXPECT_EQ(State.ReadFileName, "big.bin");
  EXPECT_EQ(State.ImageFromFile, 1);
  EXPECT_EQ(State.ImageLength, 100);
  EXPECT_EQ(ImagePrefix(100), Bytes(100));
  EXPECT_EQ(Row(3).substr(25, 30), " File contents big.bin(0.1KB) ");
}

TEST_F(LoadImageTest, FullScreenStatusLineAndHexView) {
  WriteFile("a.bin", Bytes(100));
  UseFullScreenFace();
  State.ViewOffset = 16;
  LoadImage("a.bin");
  std::string label = "Loading a.bin" + std::string(15, ' ');
  EXPECT_EQ(Row(25).substr(12, label.size()), label);
  for (int c = 13; c < 13 + static_cast<int>(label.size()); ++c) EXPECT_EQ(At(c, 25).attr, 0xF8);
  std::string bar;
  for (int i = 0; i < 30; ++i) bar += Cp437ToUtf8(0xB0);
  EXPECT_EQ(Row(25).substr(44), bar + " 100% ");
  EXPECT_EQ(At(45, 25).attr, 0x70);
  EXPECT_EQ(Row(3).substr(25, 27), " File contents a.bin(0.1KB)");
  // The view starts at ViewOffset.
  EXPECT_EQ(Row(4).substr(25, 12), " 0010 70 77 ");
  EXPECT_EQ(State.BarX, 41);
  EXPECT_EQ(State.BarY, 25);
}

TEST_F(LoadImageTest, LongNameIsCutAtTheStatusLineEnd) {
  std::string name = std::string(70, 'd') + "/a.bin";
  std::filesystem::create_directory(Path(std::string(70, 'd')));
  WriteFile(name, Bytes(10));
  UseFullScreenFace();
  for (int c = 0; c < kScreenCols; ++c) Screen().At(c, 0) = Cell{'#', 0x1E};
  LoadImage(name);
  // Nothing scrolled: the top row is as it was, and the label fills row 25 to its end.
  EXPECT_EQ(Row(1), std::string(80, '#'));
  std::string row = Row(25);
  EXPECT_EQ(row.substr(12, 32), "Loading " + std::string(24, 'd'));
  EXPECT_EQ(row.substr(row.size() - 6), " 100%d");
  EXPECT_EQ(State.ImageLength, 10);
}

// Records every state of the stream row, to see the percentages as they go by.
class RowRecorder : public StreamSink {
 public:
  void RowChanged(const Cell* cells, int length) override {
    rows.push_back(RowToUtf8(cells, length));
  }
  void RowDone(const Cell*, int) override {}
  void RowLeftOpen(const Cell*, int) override {}
  std::vector<std::string> rows;
};

TEST_F(LoadImageTest, PercentagesRoundHalvesUpAndEndAt100) {
  RowRecorder rec;
  SetStreamSink(&rec);
  WriteFile("e.bin", Bytes(8));
  LoadImage("e.bin");
  SetStreamSink(&out);
  std::vector<std::string> percents;
  for (const std::string& r : rec.rows)
    if (r.size() >= 5 && r.back() == '%' &&
        (percents.empty() || percents.back() != r.substr(r.size() - 5)))
      percents.push_back(r.substr(r.size() - 5));
  EXPECT_EQ(percents, (std::vector<std::string>{"   0%", "  13%", "  25%", "  38%", "  50%",
                                                "  63%", "  75%", "  88%", " 100%"}));
}

TEST_F(LoadImageTest, EmptyFileInFullScreenShowsFullBar) {
  WriteFile("e.bin", "");
  UseFullScreenFace();
  LoadImage("e.bin");
  EXPECT_EQ(State.ImageLength, 0);
  EXPECT_EQ(State.ImageFromFile, 1);
  EXPECT_EQ(At(45, 25).ch, 0xB0);
  EXPECT_EQ(At(74, 25).ch, 0xB0);
  EXPECT_EQ(Row(25).substr(Row(25).size() - 6), " 100% ");
}

TEST_F(LoadImageTest, RepeatedLoadsLeaveNoFileOpen) {
  WriteFile("a.bin", Bytes(300));
  WriteFile("big.bin", Bytes(5000));
  LoadImage("a.bin");  // what lasts, set up once (the output queue of its line), is not counted
  int before = OpenDescriptors();
  for (int i = 0; i < 100; ++i) {
    LoadImage("a.bin");
    LoadImage("big.bin");
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// An image is read to its end whatever kind of file holds it, and at most one byte past the
// largest image: a pipe loads, a file of more than 4 GiB or an endless device is refused.
TEST_F(LoadImageTest, PipesDevicesAndHugeFilesAreReadToTheirEndOrRefused) {
  ASSERT_EQ(mkfifo(Path("pipe.bin").c_str(), 0600), 0);
  std::thread writer([this] {
    int fd = open(Path("pipe.bin").c_str(), O_WRONLY);
    std::string bytes = Bytes(300, 1);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), 300);
    close(fd);
  });
  LoadImage("pipe.bin");
  writer.join();
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(State.ImageLength, 300);
  EXPECT_EQ(ImagePrefix(300), Bytes(300, 1));

  {
    int fd = open(Path("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + 100), 0);
    close(fd);
  }
  for (const char* name : {"huge.bin", "/dev/zero"}) {
    SCOPED_TRACE(name);
    out.text.clear();
    State.ErrorFlag = 0;
    LoadImage(name);
    EXPECT_EQ(out.text, "\nFile size not approperiate (>4KB)\n\n");
    EXPECT_EQ(State.ImageLength, 300);
    EXPECT_EQ(State.ErrorFlag, 1) << "a refused load fails the batch step";
  }
}

// A pipe's writer may pause between two writes, and a read then returns what has come: the loader
// reads on to the end, a raw image as an Intel HEX one.
TEST_F(LoadImageTest, AFileThatArrivesInPiecesLoadsWhole) {
  const std::string raw = TestData("Blinky.bin");
  const std::string hex = TestData("Blinky.ihx");
  ASSERT_FALSE(raw.empty());
  ASSERT_FALSE(hex.empty());
  for (const char* name : {"Blinky.bin", "Blinky.ihx"}) {
    SCOPED_TRACE(name);
    VirtualFileSystem vfs;
    vfs.AddFile("Blinky.bin", raw);
    vfs.AddFile("Blinky.ihx", hex);
    vfs.readChunk = 61;
    vfs.interruptions = 2;
    SetFileSystem(&vfs);
    State.Image.fill(0);
    LoadImage(name);
    SetFileSystem(nullptr);
    EXPECT_EQ(State.ErrorFlag, 0);
    EXPECT_EQ(State.ImageLength, raw.size());
    EXPECT_EQ(ImagePrefix(raw.size()), raw);
  }
}

// Loading never writes: a file the user may only read loads.
TEST_F(LoadImageTest, ReadOnlyFileLoads) {
  WriteFile("ro.bin", Bytes(100, 2));
  chmod(Path("ro.bin").c_str(), 0444);
  bool asNobody = geteuid() == 0 && chmod(dir.c_str(), 0755) == 0;
  if (asNobody) {
    ASSERT_EQ(seteuid(65534), 0);
  }
  LoadImage("ro.bin");
  if (asNobody) {
    EXPECT_EQ(seteuid(0), 0);
  }
  EXPECT_EQ(State.ImageLength, 100);
  EXPECT_EQ(ImagePrefix(100), Bytes(100, 2));
}

// Files that cannot be read end the program with their error; the image stays as it was.
TEST_F(LoadImageTest, DirectoryOrUnreadableFileEndsWithError5) {
  std::filesystem::create_directory(Path("dir.bin"));
  WriteFile("locked.bin", Bytes(100, 3));
  chmod(Path("locked.bin").c_str(), 0);
  // Root reads anything: it tries as nobody.
  bool asNobody = geteuid() == 0 && chmod(dir.c_str(), 0755) == 0;
  for (const char* name : {"dir.bin", "locked.bin"}) {
    SCOPED_TRACE(name);
    State.Image.fill(0x5A);
    State.ImageLength = 7;
    std::string msg;
    int code = ExitCodeOf(
        [&] {
          if (asNobody && seteuid(65534) != 0) ADD_FAILURE() << "cannot become nobody";
          LoadImage(name);
        },
        &msg);
    if (asNobody) {
      EXPECT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(code, 5);
    EXPECT_NE(msg.find(std::string("cannot open '") + name + "'"), std::string::npos) << msg;
    EXPECT_EQ(State.ImageLength, 7);
    EXPECT_EQ(ImagePrefix(kImageSize), std::string(kImageSize, '\x5A'));
  }
}

TEST_F(LoadImageTest, MissingFileEndsWithError2AfterStoringTheName) {
  std::string msg;
  EXPECT_EQ(ExitCodeOf([] { LoadImage("none.bin"); }, &msg), 2);
  EXPECT_EQ(State.ReadFileName, "none.bin");
  EXPECT_NE(msg.find("none.bin"), std::string::npos);
}

// Only the name decides how a file is read: Intel HEX text under another name is loaded as its
// text's bytes, and the likely mistake said (a box in the full-screen face).
TEST_F(LoadImageTest, IntelHexTextUnderAnotherNameWarns) {
  const std::string hex = "\xEF\xBB\xBF:03000000020006F5\n:00000001FF\n";
  WriteFile("blinky.txt", hex);
  WriteFile("plain.txt", "  hello");
  State.Interactive = 0;
  State.Quiet = 1;  // the image's own line is not this test's
  testing::internal::CaptureStderr();
  LoadImage("plain.txt");
  EXPECT_EQ(CapturedStderr(), "");
  testing::internal::CaptureStderr();
  LoadImage("blinky.txt");
  EXPECT_EQ(CapturedStderr(),
            "vemko: warning: blinky.txt looks like Intel HEX but is loaded as raw bytes: only a "
            "name ending in .hex or .ihx is read as Intel HEX\n");
  EXPECT_EQ(State.ImageLength, hex.size());
  EXPECT_EQ(ImagePrefix(hex.size()), hex) << "loaded raw, as the name says";

  UseFullScreenFace();
  ObservedKeys observed(keys);
  keys.Char(13);
  SetKeySource(&observed);
  LoadImage("blinky.txt");
  ASSERT_EQ(observed.shots.size(), 1u) << "a box waits for its key";
  std::string row12;
  for (int c = 0; c < kScreenCols; ++c) row12 += static_cast<char>(observed.shots[0].At(c, 11).ch);
  EXPECT_NE(row12.find("Intel HEX text loaded as raw bytes: name the file .hex or .ihx"),
            std::string::npos)
      << row12;
}

// A load overwrites only the file's length; --fill first sets the whole image, once the file is
// accepted. Counters over the chip, then Blinky: without --fill Counters' tail stays, and the
// batch face says where.
TEST_F(LoadImageTest, FillAndWhatEarlierLoadsLeft) {
  const std::string counters = TestData("Counters.bin"), blinky = TestData("Blinky.bin");
  WriteFile("Counters.bin", counters);
  WriteFile("Blinky.bin", blinky);
  WriteFile("Blinky.ihx", TestData("Blinky.ihx"));
  WriteFile("gap.hex", ":0100100042AD\n:00000001FF\n");
  WriteFile("big.bin", std::string(4097, '\x11'));
  struct Case {
    const char* name;
    int fill;
    const char* second;  // loaded after Counters.bin
    uint8_t past;        // the byte at 0x100, past the second file's end (Counters' 0x100 is not 0)
    uint8_t top;         // the byte at 0xFFF
    std::string err;
  } cases[] = {
      {"no fill", -1, "Blinky.bin", static_cast<uint8_t>(counters[0x100]), 0x00,
       "vemko: warning: L: 0x009B-0x02AD still hold what an earlier load or read left (--fill "
       "clears them)\n"},
      {"--fill=00", 0x00, "Blinky.bin", 0x00, 0x00, ""},
      {"--fill=ff", 0xFF, "Blinky.bin", 0xFF, 0xFF, ""},
      // Intel HEX erases what its records do not cover; with --fill they hold the fill.
      {"Intel HEX", -1, "Blinky.ihx", 0xFF, 0xFF, ""},
      {"Intel HEX, --fill=00", 0x00, "Blinky.ihx", 0x00, 0x00, ""},
      {"a refused file leaves the image", 0xFF, "big.bin", static_cast<uint8_t>(counters[0x100]),
       0xFF, ""},
  };
  ASSERT_NE(counters[0x100], 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    State.Quiet = 1;
    State.McuSize = 2048;
    LoadImage("Counters.bin");
    State.Image[0xFFF] = c.fill < 0 ? 0x00 : static_cast<uint8_t>(c.fill);
    State.LoadFill = static_cast<int16_t>(c.fill);
    testing::internal::CaptureStderr();
    LoadImage(c.second);
    EXPECT_EQ(CapturedStderr(), c.err);
    EXPECT_EQ(State.Image[0x100], c.past);
    EXPECT_EQ(State.Image[0xFFF], c.top);
    if (std::string(c.second) != "big.bin") {
      EXPECT_EQ(ImagePrefix(155), blinky);
    }
  }

  // Gaps of Intel HEX take the fill too.
  ResetState();
  State.Quiet = 1;
  State.LoadFill = 0x00;
  LoadImage("gap.hex");
  EXPECT_EQ(State.ImageLength, 0x11);
  EXPECT_EQ(ImagePrefix(0x11), std::string(0x10, '\0') + "\x42");
}

// What an earlier read or load left past the file is named by Alt+I's box too, within the chip
// size of that moment: a read counts as an earlier load does.
TEST_F(LoadImageTest, LeftoversOfAReadAreNamedAndAltIShowsThem) {
  WriteFile("Blinky.bin", TestData("Blinky.bin"));
  State.Quiet = 1;
  State.McuSize = 1024;
  for (int a = 0; a < 0x300; ++a) State.Image[static_cast<size_t>(a)] = 0x5A;
  MarkImage(0, 0x300, ByteOrigin::Chip);      // as R leaves it
  MarkImage(0x200, 0x210, ByteOrigin::None);  // the serial place of no number, say
  testing::internal::CaptureStderr();
  LoadImage("Blinky.bin");
  EXPECT_EQ(CapturedStderr(),
            "vemko: warning: L: 0x009B-0x01FF, 0x0210-0x02FF still hold what an earlier load or "
            "read left (--fill clears them)\n");
  const std::vector<std::string> lines = FiguresLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "  0x009B-0x01FF, 0x0210-0x02FF: what an earlier load or read left");
  // Past the chip size of the moment nothing counts.
  State.McuSize = 1024;
  MarkImage(0x9B, 0x400, ByteOrigin::None);
  EXPECT_EQ(LeftoverRanges(), "");
  EXPECT_EQ(FiguresLines()[2], "Chip: not read or verified in this run");
}

}  // namespace
}  // namespace vemko::test
