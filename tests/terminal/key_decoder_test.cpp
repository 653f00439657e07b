// The key decoder over what xterm, the Linux console, tmux and rxvt send, and over the key codes
// curses hands on for the sequences it knows.
#include "terminal/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemko {
namespace {

// "13" for a character, "0 59" for a scan code, with " s03" when shift bits came along.
std::string Show(const KeyEvent& k) {
  // A key with a character shows that code alone, without its scan code. The leading "0 " keeps
  // scan code 13 apart from character 13.
  std::string s = k.ch ? std::to_string(k.ch) : "0 " + std::to_string(k.scan);
  if (k.shift) {
    static const char digits[] = "0123456789ABCDEF";
    // Two hex digits, high half first: shift 0x03 takes digits[0] and digits[3] and gives " s03".
    s += std::string(" s") + digits[k.shift >> 4] + digits[k.shift & 15];
  }
  return s;
}

// Turning whole lists into strings lets one EXPECT_EQ compare number, order and shift bits of the
// keys, and print them readably when it fails.
std::vector<std::string> Show(const std::vector<KeyEvent>& keys) {
  std::vector<std::string> out;
  for (const KeyEvent& k : keys) out.push_back(Show(k));
  return out;
}

struct ByteCase {
  const char* what;
  // A std::string carries its length, which the Ctrl+@ case needs: its single byte is zero, where
  // a C string would end.
  std::string bytes;
  std::vector<std::string> keys;
  // Set for the cases whose bytes leave the decoder waiting for more, since only time can tell
  // that nothing follows.
  bool timeout = false;  // the escape delay passes after the bytes
};

// In the xterm forms the number after the semicolon is 1 plus the modifier bits Shift 1, Alt 2,
// Ctrl 4 and Meta 8: 2 is Shift, 5 is Ctrl, and 6 is Ctrl+Shift (1 + 4 + 1). Literals are split
// where a hex digit follows an escape, because the compiler would read "\x1bc" as one longer hex
// number. The same key may appear under several terminals with different bytes, and has to give
// the same scan code.
const std::vector<ByteCase> kByteCases = {
    // xterm
    {"xterm F1", "\x1bOP", {"0 59"}},
    {"xterm F2", "\x1bOQ", {"0 60"}},
    {"xterm F3", "\x1bOR", {"0 61"}},
    {"xterm F4", "\x1bOS", {"0 62"}},
    {"xterm F5", "\x1b[15~", {"0 63"}},
    {"xterm F6", "\x1b[17~", {"0 64"}},
    {"xterm F7", "\x1b[18~", {"0 65"}},
    {"xterm F8", "\x1b[19~", {"0 66"}},
    {"xterm F9", "\x1b[20~", {"0 67"}},
    {"xterm F10", "\x1b[21~", {"0 68"}},
    {"xterm F11", "\x1b[23~", {"0 133"}},
    {"xterm F12", "\x1b[24~", {"0 134"}},
    {"xterm Up", "\x1b[A", {"0 72"}},
    {"xterm Down", "\x1b[B", {"0 80"}},
    {"xterm Right", "\x1b[C", {"0 77"}},
    {"xterm Left", "\x1b[D", {"0 75"}},
    {"xterm application Up", "\x1bOA", {"0 72"}},
    {"xterm application Left", "\x1bOD", {"0 75"}},
    {"xterm Home", "\x1b[H", {"0 71"}},
    {"xterm End", "\x1b[F", {"0 79"}},
    {"xterm application Home", "\x1bOH", {"0 71"}},
    {"xterm application End", "\x1bOF", {"0 79"}},
    {"xterm Ins", "\x1b[2~", {"0 82"}},
    {"xterm Del", "\x1b[3~", {"0 83"}},
    {"xterm PgUp", "\x1b[5~", {"0 73"}},
    {"xterm PgDn", "\x1b[6~", {"0 81"}},
    {"xterm Shift+Up", "\x1b[1;2A", {"0 72 s03"}},
    {"xterm Shift+Down", "\x1b[1;2B", {"0 80 s03"}},
    {"xterm Shift+Left", "\x1b[1;2D", {"0 75 s03"}},
    {"xterm Shift+PgUp", "\x1b[5;2~", {"0 73 s03"}},
    {"xterm Shift+PgDn", "\x1b[6;2~", {"0 81 s03"}},
    {"xterm Ctrl+Up", "\x1b[1;5A", {"0 141"}},
    {"xterm Ctrl+Left", "\x1b[1;5D", {"0 115"}},
    {"xterm Alt+Up", "\x1b[1;3A", {"0 152"}},
    {"xterm Meta+Up counts as Alt", "\x1b[1;9A", {"0 152"}},
    {"xterm Ctrl+Shift+Right", "\x1b[1;6C", {"0 116 s03"}},
    {"xterm Shift+F1", "\x1b[1;2P", {"0 84 s03"}},
    {"xterm Ctrl+F5", "\x1b[15;5~", {"0 98"}},
    {"xterm Alt+F10", "\x1b[21;3~", {"0 113"}},
    {"xterm Shift+Tab", "\x1b[Z", {"0 15 s03"}},
    {"Alt+X", "\x1bx", {"0 45"}},
    {"Alt+S", "\x1bs", {"0 31"}},
    {"Alt+C",
     "\x1b"
     "c",
     {"0 46"}},
    {"Alt+Shift+X", "\x1bX", {"0 45"}},
    {"Alt+Q", "\x1bq", {"0 16"}},
    {"Alt+P", "\x1bp", {"0 25"}},
    {"Alt+A",
     "\x1b"
     "a",
     {"0 30"}},
    {"Alt+L", "\x1bl", {"0 38"}},
    {"Alt+Z", "\x1bz", {"0 44"}},
    {"Alt+M", "\x1bm", {"0 50"}},
    {"Alt+1 is F1",
     "\x1b"
     "1",
     {"0 59"}},
    {"Alt+5 is F5",
     "\x1b"
     "5",
     {"0 63"}},
    {"Alt+9 is F9",
     "\x1b"
     "9",
     {"0 67"}},
    {"Alt+0 is F10",
     "\x1b"
     "0",
     {"0 68"}},
    {"Alt+Backspace", "\x1b\x7f", {"0 14"}},
    {"Esc and a key without Alt form", "\x1b!", {"27", "33"}},
    {"lone Esc after the delay", "\x1b", {"27"}, true},
    {"two lone Escs", "\x1b\x1b", {"27", "27"}, true},
    {"Alt+[ alone", "\x1b[", {"0 26"}, true},
    {"Alt+O alone", "\x1bO", {"0 24"}, true},
    {"a sequence cut short is dropped", "\x1b[1;2", {}, true},
    {"Esc inside a sequence starts afresh", "\x1b[1\x1bx", {"0 45"}},
    {"two keys in one read", "\x1bOP\x1b[A", {"0 59", "0 72"}},
    {"mouse report ignored", "\x1b[<0;10;5M", {}},
    {"a key number too large for any key", "\x1b[4294967298~", {}},
    {"a modifier too large to mean one", "\x1b[1;4294967301A", {"0 72"}},
    {"an SS3 modifier too large to mean one", "\x1bO4294967301P", {"0 59"}},
    {"focus report ignored", "\x1b[I", {}},
    {"keypad Enter", "\x1bOM", {"13"}},
    {"keypad 0 and +", "\x1bOp\x1bOk", {"48", "43"}},
    // The Linux console
    {"linux F1", "\x1b[[A", {"0 59"}},
    {"linux F2", "\x1b[[B", {"0 60"}},
    {"linux F3", "\x1b[[C", {"0 61"}},
    {"linux F4", "\x1b[[D", {"0 62"}},
    {"linux F5", "\x1b[[E", {"0 63"}},
    {"linux Home", "\x1b[1~", {"0 71"}},
    {"linux End", "\x1b[4~", {"0 79"}},
    {"linux Shift+F3", "\x1b[25~", {"0 86 s03"}},
    // tmux (its own forms beside the xterm ones)
    {"tmux F1", "\x1bOP", {"0 59"}},
    {"tmux Home", "\x1b[1~", {"0 71"}},
    {"tmux End", "\x1b[4~", {"0 79"}},
    {"tmux Shift+Up", "\x1b[1;2A", {"0 72 s03"}},
    {"tmux Shift+PgDn", "\x1b[6;2~", {"0 81 s03"}},
    // rxvt
    {"rxvt F1", "\x1b[11~", {"0 59"}},
    {"rxvt F2", "\x1b[12~", {"0 60"}},
    {"rxvt F3", "\x1b[13~", {"0 61"}},
    {"rxvt F4", "\x1b[14~", {"0 62"}},
    {"rxvt Home", "\x1b[7~", {"0 71"}},
    {"rxvt End", "\x1b[8~", {"0 79"}},
    {"rxvt Shift+Up", "\x1b[a", {"0 72 s03"}},
    {"rxvt Shift+PgUp", "\x1b[5$", {"0 73 s03"}},
    {"rxvt Ctrl+PgUp", "\x1b[5^", {"0 132"}},
    {"rxvt Ctrl+Up", "\x1bOa", {"0 141"}},
    // Plain bytes
    {"Enter", "\r", {"13"}},
    {"Tab", "\t", {"9"}},
    {"Backspace as DEL", "\x7f", {"8"}},
    {"Backspace as BS", "\x08", {"8"}},
    {"Ctrl+C", "\x03", {"3"}},
    {"Ctrl+@", std::string(1, '\0'), {"0 3"}},
    {"letters", "aZ", {"97", "90"}},
    // Typed UTF-8 back to CP437
    {"e acute", "\xc3\xa9", {"130"}},
    {"u umlaut", "\xc3\xbc", {"129"}},
    {"light shade", "\xe2\x96\x91", {"176"}},
    {"euro sign has no CP437 code",
     "\xe2\x82\xac"
     "a",
     {"97"}},
    {"a control glyph typed is no control key", "\xe2\x99\xa5\xe2\x99\xaa", {}},
    {"broken character dropped",
     "\xe2\x82"
     "a",
     {"97"}},
    {"stray bytes dropped",
     "\xff\x80\xc0\x80"
     "b",
     {"98"}},
    {"partial character at the delay", "\xc3", {}, true},
};

// The overlong numbers guard against wrapping: 4294967298 is 2^32 + 2 and 4294967301 is 2^32 + 5,
// so cut to 32 bits they would pass for the 2 of Ins and the 5 of Ctrl. Expected instead are no
// key at all, and the plain key without its modifier.
TEST(KeyDecoder, TerminalByteForms) {
  for (const ByteCase& c : kByteCases) {
    // A new decoder for each case, so that a sequence left open by one cannot change the next.
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.FeedBytes(c.bytes, out);
    // The delay settles what is open: a lone Esc becomes 27, Esc with "[" or "O" becomes the Alt
    // key, and a longer unfinished sequence or a partial UTF-8 character gives nothing.
    if (c.timeout) {
      EXPECT_TRUE(d.Pending()) << c.what;
      d.Timeout(out);
    }
    EXPECT_EQ(Show(out), c.keys) << c.what;
    // Holds with and without the delay: a decoder still waiting here would join the next key typed
    // to this one.
    EXPECT_FALSE(d.Pending()) << c.what;
  }
}

// Feeds the Home sequence "\x1b[1~" in three pieces, as a slow line may deliver it. After Esc
// alone both Pending() and AfterEscape() hold, after "[1" only Pending(), and the "~" completes
// scan code 71.
TEST(KeyDecoder, PendingStates) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.FeedBytes("\x1b", out);
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(d.AfterEscape());
  d.FeedBytes("[1", out);
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.AfterEscape());
  d.FeedBytes("~", out);
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(Show(out), std::vector<std::string>{"0 71"});
  // Timeout with nothing pending delivers nothing.
  d.Timeout(out);
  // The decoder appends to the vector, so the one key counted here is the Home from before.
  EXPECT_EQ(out.size(), 1u);
}

// The units are ints because plain bytes and curses key codes, which do not fit in a char, are
// mixed in one case.
struct CodeCase {
  const char* what;
  std::vector<int> units;
  std::vector<std::string> keys;
};

// Function keys above F12 carry their modifier in the number, in blocks of twelve: F13 is Shift+F1
// (13 - 12), F26 is Ctrl+F2 (26 - 24) and F51 is Alt+F3 (51 - 48). The KEY_ values are constants,
// so no curses screen has to be started.
TEST(KeyDecoder, CursesKeyCodes) {
  const std::vector<CodeCase> cases = {
      {"F1", {KEY_F(1)}, {"0 59"}},
      {"F10", {KEY_F(10)}, {"0 68"}},
      {"F12", {KEY_F(12)}, {"0 134"}},
      {"Shift+F1 as F13", {KEY_F(13)}, {"0 84 s03"}},
      {"Ctrl+F2 as F26", {KEY_F(26)}, {"0 95"}},
      {"Alt+F3 as F51", {KEY_F(51)}, {"0 106"}},
      {"arrows", {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}, {"0 72", "0 80", "0 75", "0 77"}},
      {"Home End", {KEY_HOME, KEY_END, KEY_FIND, KEY_SELECT}, {"0 71", "0 79", "0 71", "0 79"}},
      {"PgUp PgDn", {KEY_PPAGE, KEY_NPAGE}, {"0 73", "0 81"}},
      {"Ins Del", {KEY_IC, KEY_DC}, {"0 82", "0 83"}},
      {"Shift+Up Shift+Down", {KEY_SR, KEY_SF}, {"0 72 s03", "0 80 s03"}},
      {"Shift+PgUp Shift+PgDn", {KEY_SPREVIOUS, KEY_SNEXT}, {"0 73 s03", "0 81 s03"}},
      {"Shift+Left Shift+Right", {KEY_SLEFT, KEY_SRIGHT}, {"0 75 s03", "0 77 s03"}},
      {"Backspace Enter", {KEY_BACKSPACE, KEY_ENTER}, {"8", "13"}},
      {"Shift+Tab", {KEY_BTAB}, {"0 15 s03"}},
      {"Esc before a key code is Alt", {27, KEY_UP}, {"0 152"}},
      {"mouse ignored", {KEY_MOUSE}, {}},
      {"extended kUP2", {600}, {"0 72 s03"}},
      {"extended kNXT5", {601}, {"0 118"}},
      {"extended kcbt2", {602}, {"0 15 s03"}},
      {"Esc before an extended code", {27, 600}, {"27", "0 72 s03"}},
      {"code without a sequence ignored", {700}, {}},
      {"a code ends an open sequence", {27, '[', '1', KEY_DC}, {"0 83"}},
  };
  for (const CodeCase& c : cases) {
    KeyDecoder d;
    // Extended keys have no fixed curses constant, so the decoder asks this function for the bytes
    // behind a code: 600 leads to "\x1b[1;2A" and so to Shift+Up, 601 to Ctrl+PgDn. An Esc before
    // such a code stays a key of its own, while an Esc before KEY_UP turns it into Alt+Up.
    d.SetCodeLookup([](int code) -> std::string {
      switch (code) {
        case 600:
          return "\x1b[1;2A";
        case 601:
          return "\x1b[6;5~";
        case 602:
          return "\x1b[Z";
        default:
          return "";
      }
    });
    std::vector<KeyEvent> out;
    // No Timeout() follows, so each case has to deliver its keys from the units alone: in 27, '[',
    // '1', KEY_DC the code itself ends the open sequence, and only Del comes out.
    for (int u : c.units) d.Feed(u, out);
    EXPECT_EQ(Show(out), c.keys) << c.what;
  }
}

// With false each high byte is a whole Latin-1 character: 0xe9 is e acute, 130 in CP437, and 0xfc
// is u umlaut, 129. In UTF-8 the byte 0xe9 would open a three-byte character instead.
TEST(KeyDecoder, Latin1WithoutUtf8) {
  KeyDecoder d(false);
  std::vector<KeyEvent> out;
  d.FeedBytes("\xe9\xfc", out);
  EXPECT_EQ(Show(out), (std::vector<std::string>{"130", "129"}));
}

// Asks BiosKey() directly, without a terminal sequence. Alt+Shift+End shows that Alt chooses the
// scan code, 159, while Shift only adds its bits; Shift alone moves F10 from 68 to 93.
TEST(KeyDecoder, BiosScanTable) {
  EXPECT_EQ(Show(BiosKey(NamedKey::F12, mod::Alt)), "0 140");
  EXPECT_EQ(Show(BiosKey(NamedKey::Del, mod::Ctrl)), "0 147");
  EXPECT_EQ(Show(BiosKey(NamedKey::End, mod::Alt | mod::Shift)), "0 159 s03");
  EXPECT_EQ(Show(BiosKey(NamedKey::F10, mod::Shift)), "0 93 s03");
}

}  // namespace
}  // namespace vemko
