/*
 * Checks what LoadImage makes of a file that is named, or forced to be read, as Intel HEX: bytes
 * placed at their addresses over FF, raw bytes taken as they stand, or a refusal that leaves the
 * image as it was. The tests write a file, load it, then compare the shared State, the console
 * text in out and the captured stderr. State outlives a single load, so the table-driven tests put
 * known values into it before each case. The full-screen tests queue a key before loading, because
 * the message box waits for one, and read the box off the screen during that wait.
 */
#include "image/intel_hex.h"

#include <gtest/gtest.h>

#include <vector>

#include "file_bytes.h"
#include "fixture.h"
#include "image/load_image.h"
#include "image/save_image.h"
#include "screen_check.h"
#include "scripted_keys.h"
#include "state/state.h"

namespace vemko::test {
namespace {

// One record with its checksum, for records the real files below do not show.
std::string Record(int address, int type, const std::vector<int>& data) {
  // The order is the record's own: count, address high byte, address low byte, type, then the
  // data. The address must fit in 16 bits; anything higher has to come from an extended address
  // record before this one.
  std::vector<int> bytes = {static_cast<int>(data.size()), address >> 8, address & 0xFF, type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  for (int b : bytes) sum += b;
  // The checksum brings the sum of the record's bytes to 0 modulo 256. Record(0x10, 0, {1}) sums
  // to 01+00+10+00+01 = 12 hex, so EE is added and the line reads :0100100001EE.
  bytes.push_back(-sum & 0xFF);
  std::string s = ":";
  const char* digits = "0123456789ABCDEF";
  // High digit first. Each value must lie in 0 to 255, or the shift would index past the 16
  // digits.
  for (int b : bytes) s += {digits[b >> 4], digits[b & 15]};
  return s + "\n";
}
const std::string kEnd = ":00000001FF\n";

// A run of bytes expected in the image. The address is the final one, with any extended address
// already added in.
struct Span {
  int address;
  std::vector<uint8_t> bytes;
};

// A kRaw case needs neither length nor spans, since its content is itself the expected image.
struct Case {
  const char* name;
  const char* file;
  std::string content;
  enum { kHex, kRaw, kRefused } outcome;
  uint16_t length = 0;        // kHex: ImageLength
  std::vector<Span> spans{};  // kHex: the bytes written; every other byte FF
  std::string message{};      // kRefused: why, on the console for a file too large, else on stderr
};

class IntelHexTest : public VemkoTest {
 protected:
  // The base set-up runs first, so that the chip size set here stands. The save test depends on
  // it: 2048 is the length it expects back.
  void SetUp() override {
    VemkoTest::SetUp();
    State.McuSize = 2048;
  }
};

TEST_F(IntelHexTest, GoodAndBadFiles) {
  // Compared whole with the console's line, and also used below to tell which stream a refusal is
  // expected on.
  const std::string tooLarge = "File size not approperiate (>4KB)";
  // The length 5 is given because the second byte is zero and would end a plain C string. The
  // content is 100 bytes, with a ':' as its fourth byte but not its first.
  const std::string raw = std::string("\x02\x00\x06\x3A\xFF", 5) + std::string(95, '\x11');
  const Case cases[] = {
      {"records out of order, with gaps",
       "a.ihx",
       ":0300030002008B6D\n:03000000020006F5\n:04009700758200224C\n" + kEnd,
       Case::kHex,
       0x9B,
       {{0, {0x02, 0x00, 0x06, 0x02, 0x00, 0x8B}}, {0x97, {0x75, 0x82, 0x00, 0x22}}}},
      {"CR LF, blanks, lower-case digits, data after the end",
       "B.HEX",
       "\r\n  :03000000020006f5 \r\n\r\n" + kEnd + Record(0x10, 0, {1}),
       Case::kHex,
       3,
       {{0, {0x02, 0x00, 0x06}}}},
      {"extended linear and segment addresses",
       "c.Hex",
       Record(0, 4, {0, 0}) + Record(0x10, 0, {0xAA}) + Record(0, 2, {0x00, 0x10}) +
           Record(0x20, 0, {0xBB, 0xCC}) + Record(0, 5, {0, 0, 0, 0}) + Record(0, 3, {0, 0, 0, 0}) +
           kEnd,
       Case::kHex,
       0x122,
       {{0x10, {0xAA}}, {0x120, {0xBB, 0xCC}}}},
      {"last byte of the image",
       "d.hex",
       Record(0xFFF, 0, {0x5A}) + kEnd,
       Case::kHex,
       4096,
       {{0xFFF, {0x5A}}}},
      {"only an end record", "e.hex", kEnd, Case::kHex, 0, {}},
      {"a record past 4096",
       "f.hex",
       Record(0, 0, {1}) + Record(0xFFF, 0, {1, 2}) + kEnd,
       Case::kRefused,
       0,
       {},
       tooLarge},
      {"an extended address past 4096",
       "g.hex",
       Record(0, 4, {0, 1}) + Record(0, 0, {1}) + kEnd,
       Case::kRefused,
       0,
       {},
       tooLarge},
      {"bad checksum",
       "h.hex",
       Record(0, 0, {1}) + "\n:03000000020006F6\n" + kEnd,
       Case::kRefused,
       0,
       {},
       "Intel HEX checksum error in line 3"},
      {"not a hex digit",
       "i.hex",
       ":0300000002G006F5\n" + kEnd,
       Case::kRefused,
       0,
       {},
       "Intel HEX syntax error in line 1"},
      {"count does not match",
       "j.hex",
       ":04000000020006F4\n" + kEnd,
       Case::kRefused,
       0,
       {},
       "Intel HEX syntax error in line 1"},
      {"a line without a record mark",
       "k.hex",
       Record(0, 0, {1}) + "0300000002\n" + kEnd,
       Case::kRefused,
       0,
       {},
       "Intel HEX syntax error in line 2"},
      {"unknown record type",
       "l.hex",
       Record(0, 6, {}) + kEnd,
       Case::kRefused,
       0,
       {},
       "Intel HEX record type unknown in line 1"},
      {"end record missing",
       "m.hex",
       Record(0, 0, {1}),
       Case::kRefused,
       0,
       {},
       "Intel HEX end record missing"},
      {"a raw file named .hex", "n.hex", raw, Case::kRaw},
      {"a UTF-8 byte-order mark and a DOS end-of-file byte",
       "p.hex",
       "\xEF\xBB\xBF:03000000020006F5\r\n" + kEnd + "\x1A",
       Case::kHex,
       3,
       {{0, {0x02, 0x00, 0x06}}}},
      {"text that begins as Intel HEX with a control byte later",
       "q.ihx",
       ":03000000020006F5\n:0300\x07"
       "030002008B6D\n" +
           kEnd,
       Case::kRefused,
       0,
       {},
       "Intel HEX syntax error in line 2"},
      {"Intel HEX text under another name", "o.bin", kEnd, Case::kRaw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pattern instead of one value shows apart the bytes that were erased to FF, those kept and
    // those moved. 7 is a length that no case here produces, so a refusal that touched ImageLength
    // would show.
    for (int i = 0; i < kImageSize; ++i) State.Image[i] = static_cast<uint8_t>(i);
    State.ImageLength = 7;
    State.ImageFromFile = 0;
    out.text.clear();
    WriteFile(c.file, c.content);
    testing::internal::CaptureStderr();
    LoadImage(c.file);
    const std::string err = CapturedStderr();
    std::array<uint8_t, kImageSize> expected;
    for (int i = 0; i < kImageSize; ++i) expected[i] = static_cast<uint8_t>(i);
    switch (c.outcome) {
      case Case::kHex:
        // A HEX load replaces the whole image, so the pattern must be gone even between records
        // and past the last one.
        expected.fill(0xFF);
        for (const Span& s : c.spans)
          for (size_t k = 0; k < s.bytes.size(); ++k) expected[s.address + k] = s.bytes[k];
        EXPECT_EQ(State.ImageLength, c.length);
        EXPECT_EQ(State.ImageFromFile, 1);
        // 14 is the length of the line break and "Loading file ". The comparison stops after the
        // name, as progress output follows it.
        EXPECT_EQ(out.text.substr(0, 14 + strlen(c.file)), "\nLoading file " + std::string(c.file));
        break;
      case Case::kRaw:
        // A raw load writes over the file's length only; from byte 100 on the pattern must remain.
        std::copy(c.content.begin(), c.content.end(), expected.begin());
        EXPECT_EQ(State.ImageLength, c.content.size());
        EXPECT_EQ(State.ImageFromFile, 1);
        break;
      case Case::kRefused:
        EXPECT_EQ(State.ImageLength, 7);
        EXPECT_EQ(State.ImageFromFile, 0);
        // The size refusal is the console's own line; broken records are an error of stderr's.
        if (c.message == tooLarge) {
          EXPECT_EQ(out.text, "\n" + c.message + "\n\n");
        } else {
          EXPECT_EQ(out.text, "\n\n");
          EXPECT_EQ(err, "vemko: error: " + std::string(c.file) + ": " + c.message + "\n");
        }
        break;
    }
    // Compares the whole image for each outcome; for a refusal, expected is still the untouched
    // pattern.
    EXPECT_EQ(State.Image, expected);
    // The name is stored even when the file is refused.
    EXPECT_EQ(State.ReadFileName, c.file);
  }
}

TEST_F(IntelHexTest, ToolchainFilesMatchTheirBinaries) {
  for (const char* base : {"Blinky", "Counters"}) {
    SCOPED_TRACE(base);
    std::string bin = TestData(std::string(base) + ".bin");
    // Stops at missing test data, so that the comparisons below never run against an empty string.
    ASSERT_FALSE(bin.empty());
    WriteFile("x.ihx", TestData(std::string(base) + ".ihx"));
    LoadImage("x.ihx");
    EXPECT_EQ(State.ImageLength, bin.size());
    // The binary must not be longer than the image, or this unsigned difference would wrap round.
    // Bytes past its end are expected as FF, which a HEX load leaves there.
    std::string padded = bin + std::string(kImageSize - bin.size(), '\xFF');
    EXPECT_EQ(std::string(State.Image.begin(), State.Image.end()), padded);
  }
}

TEST_F(IntelHexTest, RawImageSavedAsHexLoadsBack) {
  // 7 is odd, so 256 neighbouring bytes all differ and a shifted record would show. Byte 37 is 259
  // & 0xFF = 3.
  for (int i = 0; i < kImageSize; ++i) State.Image[i] = static_cast<uint8_t>(i * 7);
  const auto saved = State.Image;
  State.WriteFileName = "TEST.HEX";
  SaveImage();
  // Wiped so that a match below can come only from the file.
  State.Image.fill(0);
  LoadImage("TEST.HEX");
  // The save covers the chip size, not the 4096 bytes of the image, so the comparison after it
  // stops at 2048 as well.
  EXPECT_EQ(State.ImageLength, 2048);
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 2048, State.Image.begin()));
}

TEST_F(IntelHexTest, ErrorInTheFullScreenFaceIsAMessageBox) {
  UseFullScreenFace();
  // The bytes before the checksum sum to 2, so FE would be right; FF makes the record fail.
  WriteFile("bad.hex", ":0100000001FF\n" + kEnd);
  bool shown = false;
  // The box must be seen while it is open, and the request for its closing key is that moment.
  // Read looks at the screen first and then passes on the scripted key. A local struct cannot use
  // the test's variables directly, so it is handed references.
  struct Peek : KeySource {
    ScriptedKeys& keys;
    bool& shown;
    Peek(ScriptedKeys& k, bool& s) : keys(k), shown(s) {}
    KeyEvent Read() override {
      std::string row;
      // Rows count from 0 here, so 11 is the twelfth row of the screen.
      for (int c = 0; c < kScreenCols; ++c) row += static_cast<char>(Screen().At(c, 11).ch);
      shown = row.find(" Intel HEX checksum error in line 1 ") != std::string::npos;
      return keys.Read();
    }
  } peek(keys, shown);
  SetKeySource(&peek);
  keys.Char(13);
  LoadImage("bad.hex");
  // peek lives on this test's stack, so the key source is set back before it goes out of scope.
  SetKeySource(&keys);
  EXPECT_TRUE(shown);
  // The one queued key was used up, so the load did wait for it.
  EXPECT_TRUE(keys.Empty());
  EXPECT_EQ(State.ImageFromFile, 0);
}

// The dot belongs to the ending, so "ahex" fails and a bare ".ihx" passes. Only the last ending
// counts, as "a.hex.bin" shows.
TEST(IntelHexNames, EndingsInAnyCase) {
  for (const char* name : {"a.hex", "A.HEX", "dir/b.Ihx", ".ihx"})
    EXPECT_TRUE(HasIntelHexName(name)) << name;
  for (const char* name : {"a.bin", "hex", "a.hex.bin", "ahex", "a.hx"})
    EXPECT_FALSE(HasIntelHexName(name)) << name;
}

// Widens each character with a zero byte, which is right for ASCII alone: ':' becomes 3A 00 in
// little-endian order and 00 3A in big-endian.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

// Under a .hex or .ihx name, text that is not Intel HEX is refused with what it looks like, so no
// text is ever programmed; a byte-order mark and a DOS end-of-file byte are passed by; binary
// bytes load raw with a warning.
TEST_F(IntelHexTest, WhatAHexNameHoldsDecidesHowItLoads) {
  const std::string blinky = TestData("Blinky.ihx");
  const std::string bin = TestData("Blinky.bin");
  ASSERT_FALSE(blinky.empty());
  // 56 bytes, the first 6 with an explicit length because of the zero among them.
  const std::string raw = std::string("\x02\x00\x06\x75\x81\x20", 6) + std::string(50, '\x01');
  struct Case {
    const char* name;
    std::string content;
    enum { kHex, kRaw, kRefused } outcome;
    std::string err;  // stderr, the image's line left out by --quiet
  } cases[] = {
      {"UTF-16 LE with its mark, as PowerShell saves", Utf16(blinky, false, true), Case::kRefused,
       "vemko: error: x.ihx: UTF-16 text: save it as ASCII\n"},
      {"UTF-16 BE with its mark", Utf16(blinky, true, true), Case::kRefused,
       "vemko: error: x.ihx: UTF-16 text: save it as ASCII\n"},
      {"UTF-16 LE without a mark", Utf16(blinky, false, false), Case::kRefused,
       "vemko: error: x.ihx: UTF-16 text: save it as ASCII\n"},
      {"a comment line first", "; Blinky, built by SDCC\n" + blinky, Case::kRefused,
       "vemko: error: x.ihx: line 1 does not begin with ':'\n"},
      {"blank lines, then a comment", "\r\n\n  ; note\n" + blinky, Case::kRefused,
       "vemko: error: x.ihx: line 3 does not begin with ':'\n"},
      {"Motorola S-records",
       "S00600004844521B\nS1130000020006F5E4F5A0F5B0C2907590FF80FE1D\nS9030000FC\n", Case::kRefused,
       "vemko: error: x.ihx: Motorola S-records, not Intel HEX\n"},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + blinky, Case::kHex, ""},
      {"a DOS end-of-file byte", blinky + "\x1A", Case::kHex, ""},
      {"binary bytes", raw, Case::kRaw,
       "vemko: warning: x.ihx is named as Intel HEX but holds binary bytes: loaded as raw "
       "bytes\n"},
  };
  State.Quiet = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State.Image.fill(0x5A);
    // Bytes still marked as a file's from a HEX case would add a leftover warning to the raw case,
    // whose stderr is compared whole.
    State.ImageOrigin.fill(ByteOrigin::None);  // nothing an earlier case left
    State.ImageLength = 7;
    State.ImageFromFile = 0;
    State.ErrorFlag = 0;
    out.text.clear();
    WriteFile("x.ihx", c.content);
    testing::internal::CaptureStderr();
    LoadImage("x.ihx");
    EXPECT_EQ(CapturedStderr(), c.err);
    switch (c.outcome) {
      case Case::kHex:
        EXPECT_EQ(State.ErrorFlag, 0);
        EXPECT_EQ(State.ImageLength, bin.size());
        // 155 is 0x9B, the size of Blinky.bin.
        EXPECT_EQ(std::string(State.Image.begin(), State.Image.begin() + 155), bin);
        break;
      case Case::kRaw:
        EXPECT_EQ(State.ErrorFlag, 0);
        EXPECT_EQ(State.ImageLength, raw.size());
        EXPECT_EQ(std::string(State.Image.begin(), State.Image.begin() + 56), raw);
        break;
      case Case::kRefused:
        EXPECT_EQ(State.ErrorFlag, 1) << "the batch step fails";
        EXPECT_EQ(State.ImageLength, 7);
        EXPECT_EQ(State.ImageFromFile, 0);
        // Counting the fill value over the whole image proves that no byte was written before the
        // refusal.
        EXPECT_EQ(std::count(State.Image.begin(), State.Image.end(), 0x5A), kImageSize)
            << "the image as it was";
        EXPECT_EQ(out.text, "\n\n") << "standard output has only the load's line breaks";
        break;
    }
  }
}

// --load-format chooses for the run: raw reads every file as its bytes, with no warning;
// ihex reads every file as Intel HEX, whatever its name, and refuses binary bytes.
TEST_F(IntelHexTest, LoadFormatChoosesForEveryFile) {
  const std::string blinky = TestData("Blinky.ihx");
  const std::string bin = TestData("Blinky.bin");
  WriteFile("b.ihx", blinky);
  WriteFile("b.txt", blinky);
  WriteFile("b.bin", bin);
  WriteFile("u.hex", Utf16(blinky, false, true));
  State.Quiet = 1;
  // Resets the flag and the length before each load, so a check after it speaks of the latest load
  // alone. The image and LoadAs carry over.
  auto load = [&](const char* name) {
    State.ErrorFlag = 0;
    State.ImageLength = 0;
    testing::internal::CaptureStderr();
    LoadImage(name);
    return CapturedStderr();
  };

  State.LoadAs = LoadFormat::Raw;
  EXPECT_EQ(load("b.ihx"), "");
  EXPECT_EQ(State.ImageLength, blinky.size());
  // The image holds the characters of the HEX text, not the bytes they encode.
  EXPECT_EQ(std::string(State.Image.begin(), State.Image.begin() + 20), blinky.substr(0, 20));
  EXPECT_EQ(load("b.txt"), "") << "raw was asked for: no warning of Intel HEX text";
  EXPECT_EQ(load("u.hex"), "");
  EXPECT_EQ(State.ErrorFlag, 0);

  State.LoadAs = LoadFormat::IntelHex;
  // The same file that loaded as text above now gives the program's bytes, though its name has
  // neither HEX ending.
  EXPECT_EQ(load("b.txt"), "");
  EXPECT_EQ(State.ImageLength, bin.size());
  EXPECT_EQ(std::string(State.Image.begin(), State.Image.begin() + 155), bin);
  EXPECT_EQ(load("b.bin"), "vemko: error: b.bin: binary bytes, not Intel HEX text\n");
  EXPECT_EQ(State.ErrorFlag, 1);
  EXPECT_EQ(load("u.hex"), "vemko: error: u.hex: UTF-16 text: save it as ASCII\n");
}

// F3 in the full-screen face shows the refusal in a box, as every other load failure.
TEST_F(IntelHexTest, TextRefusedInTheFullScreenFaceIsAMessageBox) {
  UseFullScreenFace();
  WriteFile("s.hex", "S00600004844521B\nS9030000FC\n");
  ObservedKeys observed(keys);
  // Queued before the load, which does not return until the box has its key.
  keys.Char(13);
  SetKeySource(&observed);
  LoadImage("s.hex");
  SetKeySource(&keys);
  // One shot means one wait for a key, so one box. The test must stop here otherwise, as shots[0]
  // is read next.
  ASSERT_EQ(observed.shots.size(), 1u);
  std::string row12;
  for (int c = 0; c < kScreenCols; ++c) row12 += static_cast<char>(observed.shots[0].At(c, 11).ch);
  EXPECT_NE(row12.find(" Motorola S-records, not Intel HEX "), std::string::npos) << row12;
  EXPECT_EQ(State.ImageFromFile, 0);
  EXPECT_EQ(State.ErrorFlag, 0) << "the full-screen face goes on";
}

}  // namespace
}  // namespace vemko::test
