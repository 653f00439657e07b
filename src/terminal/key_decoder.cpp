#include "terminal/key_decoder.h"

#include <curses.h>

#include <string_view>

#include "platform/cp437.h"
#include "platform/numbers.h"
#include "platform/utf8.h"

namespace vemko {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kShiftBits = 0x03;
// A sequence longer than this is no key: dropped.
constexpr size_t kMaxParams = 32;

struct ScanForms {
  uint8_t plain, shift, ctrl, alt;
};

// The enhanced keyboard's scan codes, indexed by NamedKey.
constexpr ScanForms kScans[] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155},   {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153},   {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163}, {15, 15, 15, 15},
};
static_assert(sizeof kScans / sizeof kScans[0] == static_cast<size_t>(NamedKey::BackTab) + 1);

NamedKey FKey(int n) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 1);
}

// Scan codes of Alt with a character key (letters in either case).
uint8_t AltScan(uint8_t ch) {
  static constexpr char kRows[] = "qwertyuiop[]";
  static constexpr char kHome[] = "asdfghjkl;'`";
  static constexpr char kLow[] = "\\zxcvbnm,./";
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
  for (int i = 0; kRows[i]; ++i)
    if (static_cast<uint8_t>(kRows[i]) == ch) return static_cast<uint8_t>(16 + i);
  for (int i = 0; kHome[i]; ++i)
    if (static_cast<uint8_t>(kHome[i]) == ch) return static_cast<uint8_t>(30 + i);
  for (int i = 0; kLow[i]; ++i)
    if (static_cast<uint8_t>(kLow[i]) == ch) return static_cast<uint8_t>(43 + i);
  switch (ch) {
    case '-':
      return 130;
    case '=':
      return 131;
    case 0x7F:
    case 0x08:
      return 14;  // Alt+Backspace
    case 0x0D:
      return 28;  // Alt+Enter
    default:
      return 0;
  }
}

// The number a parameter begins with ("5:3" gives 5); 0, which names no key or modifier, when it
// begins with none or its number does not fit.
int ParamValue(std::string_view field) {
  return LeadingNumber<int>(field).value_or(0);
}

// Parameters of a sequence: "1;5" gives {1, 5}; an empty field gives def.
std::vector<int> SplitParams(const std::string& p, int def) {
  std::vector<int> out;
  size_t i = 0;
  for (;;) {
    size_t j = p.find(';', i);
    std::string field = p.substr(i, j == std::string::npos ? std::string::npos : j - i);
    out.push_back(field.empty() ? def : ParamValue(field));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return out;
}

// The modifier parameter (xterm: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8; Meta counts as Alt).
int Modifiers(const std::vector<int>& params, size_t index) {
  if (index >= params.size() || params[index] < 2) return 0;
  int m = params[index] - 1;
  return (m & 7) | ((m & 8) ? mod::Alt : 0);
}

struct KeyForm {
  int code;  // the number of "CSI n ~", the final byte of "CSI 1;m X", or a curses key code
  NamedKey key;
  int modifiers;
};

using K = NamedKey;

// "CSI n ~" in the VT220, Linux console, rxvt and tmux numbering (rxvt and the Linux console
// send Shift+F3 ... Shift+F10 as the keys after F12).
constexpr KeyForm kTildeKeys[] = {
    {1, K::Home, 0},          {2, K::Ins, 0},          {3, K::Del, 0},
    {4, K::End, 0},           {5, K::PgUp, 0},         {6, K::PgDn, 0},
    {7, K::Home, 0},          {8, K::End, 0},          {11, K::F1, 0},
    {12, K::F2, 0},           {13, K::F3, 0},          {14, K::F4, 0},
    {15, K::F5, 0},           {17, K::F6, 0},          {18, K::F7, 0},
    {19, K::F8, 0},           {20, K::F9, 0},          {21, K::F10, 0},
    {23, K::F11, 0},          {24, K::F12, 0},         {25, K::F3, mod::Shift},
    {26, K::F4, mod::Shift},  {28, K::F5, mod::Shift}, {29, K::F6, mod::Shift},
    {31, K::F7, mod::Shift},  {32, K::F8, mod::Shift}, {33, K::F9, mod::Shift},
    {34, K::F10, mod::Shift},
};

// The final byte of "CSI 1;m X" and "SS3 X".
constexpr KeyForm kLetterKeys[] = {
    {'A', K::Up, 0},   {'B', K::Down, 0}, {'C', K::Right, 0},   {'D', K::Left, 0},
    {'H', K::Home, 0}, {'F', K::End, 0},  {'P', K::F1, 0},      {'Q', K::F2, 0},
    {'R', K::F3, 0},   {'S', K::F4, 0},   {'Z', K::BackTab, 0},
};

// Curses key codes other than the function keys.
constexpr KeyForm kCursesKeys[] = {
    {KEY_UP, K::Up, 0},
    {KEY_DOWN, K::Down, 0},
    {KEY_LEFT, K::Left, 0},
    {KEY_RIGHT, K::Right, 0},
    {KEY_HOME, K::Home, 0},
    {KEY_FIND, K::Home, 0},
    {KEY_A1, K::Home, 0},
    {KEY_END, K::End, 0},
    {KEY_SELECT, K::End, 0},
    {KEY_C1, K::End, 0},
    {KEY_PPAGE, K::PgUp, 0},
    {KEY_A3, K::PgUp, 0},
    {KEY_NPAGE, K::PgDn, 0},
    {KEY_C3, K::PgDn, 0},
    {KEY_IC, K::Ins, 0},
    {KEY_DC, K::Del, 0},
    {KEY_SR, K::Up, mod::Shift},
    {KEY_SF, K::Down, mod::Shift},
    {KEY_SLEFT, K::Left, mod::Shift},
    {KEY_SRIGHT, K::Right, mod::Shift},
    {KEY_SHOME, K::Home, mod::Shift},
    {KEY_SEND, K::End, mod::Shift},
    {KEY_SPREVIOUS, K::PgUp, mod::Shift},
    {KEY_SNEXT, K::PgDn, mod::Shift},
    {KEY_SIC, K::Ins, mod::Shift},
    {KEY_SDC, K::Del, mod::Shift},
    {KEY_BTAB, K::BackTab, mod::Shift},
};

template <size_t N>
const KeyForm* Find(const KeyForm (&table)[N], int code) {
  for (const KeyForm& f : table)
    if (f.code == code) return &f;
  return nullptr;
}

}  // namespace

KeyEvent BiosKey(NamedKey key, int modifiers) {
  if (key == NamedKey::BackTab) modifiers |= mod::Shift;  // there is no Shift+Tab without Shift
  const ScanForms& s = kScans[static_cast<int>(key)];
  uint8_t scan = (modifiers & mod::Alt)     ? s.alt
                 : (modifiers & mod::Ctrl)  ? s.ctrl
                 : (modifiers & mod::Shift) ? s.shift
                                            : s.plain;
  return KeyEvent{0, scan, static_cast<uint8_t>((modifiers & mod::Shift) ? kShiftBits : 0)};
}

void KeyDecoder::FeedBytes(const std::string& bytes, std::vector<KeyEvent>& out) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c), out);
}

void KeyDecoder::Feed(int unit, std::vector<KeyEvent>& out) {
  if (unit >= 256) {
    bool alt = state_ == State::Escape;
    state_ = State::Ground;  // a recognised key ends whatever sequence was open
    CursesKey(unit, alt, out);
    return;
  }
  uint8_t b = static_cast<uint8_t>(unit);
  switch (state_) {
    case State::Ground:
      Ground(b, false, out);
      return;
    case State::Escape:
      state_ = State::Ground;
      if (b == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::Ss3;
        params_.clear();
      } else if (b == kEsc) {
        out.push_back(KeyEvent{kEsc, 0, 0});
        state_ = State::Escape;
      } else {
        Ground(b, true, out);
      }
      return;
    case State::Csi:
      if (params_.empty() && b == '[') {
        state_ = State::CsiBracket;
        return;
      }
      if ((b >= 0x20 && b <= 0x3F && b != '$') && params_.size() < kMaxParams) {
        params_ += static_cast<char>(b);
        return;
      }
      state_ = State::Ground;
      if ((b >= 0x40 && b <= 0x7E) || b == '$') {
        FinishCsi(b, out);
      } else if (b < 0x20 || b >= 0x7F) {
        Ground(b, false, out);  // not a sequence after all: the byte stands for itself
      }
      return;
    case State::CsiBracket:
      // The Linux console's F1-F5: ESC [ [ A ... E.
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') {
        out.push_back(BiosKey(FKey(b - 'A' + 1), 0));
      } else if (b < 0x20) {
        Ground(b, false, out);
      }
      return;
    case State::Ss3:
      if (b >= '0' && b <= '9' && params_.size() < kMaxParams) {
        params_ += static_cast<char>(b);
        return;
      }
      state_ = State::Ground;
      if (b >= 0x40 && b <= 0x7E) {
        FinishSs3(b, out);
      } else if (b < 0x20 || b >= 0x7F) {
        Ground(b, false, out);
      }
      return;
    case State::Utf8:
      if ((b & 0xC0) == 0x80) {
        cp_ = (cp_ << 6) | (b & 0x3F);
        if (--utf8Left_ == 0) {
          state_ = State::Ground;
          if (ValidUtf8CodePoint(cp_, static_cast<size_t>(utf8Length_))) Text(cp_, out);
        }
        return;
      }
      state_ = State::Ground;  // a broken character is dropped; this byte starts afresh
      Ground(b, false, out);
      return;
  }
}

void KeyDecoder::Ground(int unit, bool alt, std::vector<KeyEvent>& out) {
  uint8_t b = static_cast<uint8_t>(unit);
  if (b == kEsc) {
    state_ = State::Escape;
    return;
  }
  if (alt) {
    AltChar(b, out);
    return;
  }
  if (b >= 0x80) {
    if (!utf8_) {
      Text(b, out);  // Latin-1
      return;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      utf8Length_ = 2;
      cp_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utf8Length_ = 3;
      cp_ = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8Length_ = 4;
      cp_ = b & 0x07;
    } else {
      return;  // not a lead byte
    }
    utf8Left_ = utf8Length_ - 1;
    state_ = State::Utf8;
    return;
  }
  switch (b) {
    case 0x7F:
    case 0x08:
      out.push_back(KeyEvent{8, 0, 0});  // Backspace, whichever byte the terminal uses
      return;
    case 0x00:
      out.push_back(KeyEvent{0, 3, 0});  // Ctrl+@, as the BIOS gives it
      return;
    default:
      out.push_back(KeyEvent{b, 0, 0});
      return;
  }
}

void KeyDecoder::AltChar(uint8_t ch, std::vector<KeyEvent>& out) {
  // Alt+1 ... Alt+9, Alt+0 stand in for F1 ... F10, which terminal emulators often take.
  if (ch >= '1' && ch <= '9') {
    out.push_back(BiosKey(FKey(ch - '0'), 0));
    return;
  }
  if (ch == '0') {
    out.push_back(BiosKey(NamedKey::F10, 0));
    return;
  }
  if (uint8_t scan = AltScan(ch)) {
    out.push_back(KeyEvent{0, scan, 0});
    return;
  }
  // No Alt form: the Esc and the key as if typed one after the other.
  out.push_back(KeyEvent{kEsc, 0, 0});
  Ground(ch, false, out);
}

void KeyDecoder::FinishCsi(uint8_t final, std::vector<KeyEvent>& out) {
  // Reports and private sequences (mouse, focus, CSI u) carry no key of ours.
  for (char c : params_)
    if (c < '0' || c > ';') return;
  std::vector<int> p = SplitParams(params_, 1);
  int mods = Modifiers(p, 1);
  const KeyForm* f = nullptr;
  switch (final) {
    case '~':
      f = Find(kTildeKeys, p[0]);
      break;
    case '$':  // rxvt: Shift
      f = Find(kTildeKeys, p[0]);
      mods |= mod::Shift;
      break;
    case '^':  // rxvt: Ctrl
      f = Find(kTildeKeys, p[0]);
      mods |= mod::Ctrl;
      break;
    case '@':  // rxvt: Ctrl+Shift
      f = Find(kTildeKeys, p[0]);
      mods |= mod::Ctrl | mod::Shift;
      break;
    case 'a':  // rxvt: Shift+arrows
    case 'b':
    case 'c':
    case 'd':
      f = Find(kLetterKeys, final - 'a' + 'A');
      mods |= mod::Shift;
      break;
    default:
      f = Find(kLetterKeys, final);
      break;
  }
  if (f) out.push_back(BiosKey(f->key, f->modifiers | mods));
}

void KeyDecoder::FinishSs3(uint8_t final, std::vector<KeyEvent>& out) {
  // Some terminals put the modifier right after the O: ESC O 2 P.
  int mods = params_.empty() ? 0 : Modifiers({ParamValue(params_)}, 0);
  if (const KeyForm* f = Find(kLetterKeys, final)) {
    out.push_back(BiosKey(f->key, mods));
    return;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl+arrows
    out.push_back(BiosKey(Find(kLetterKeys, final - 'a' + 'A')->key, mod::Ctrl));
    return;
  }
  // The keypad in application mode.
  static constexpr char kPad[] = "*+,-./0123456789";
  if (final == 'M') {
    out.push_back(KeyEvent{13, 0, 0});
  } else if (final == 'X') {
    out.push_back(KeyEvent{'=', 0, 0});
  } else if (final >= 'j' && final <= 'y') {
    out.push_back(KeyEvent{static_cast<uint8_t>(kPad[final - 'j']), 0, 0});
  }
}

void KeyDecoder::CursesKey(int code, bool alt, std::vector<KeyEvent>& out) {
  int m = alt ? mod::Alt : 0;
  auto push = [&](NamedKey k, int mods) { out.push_back(BiosKey(k, mods | m)); };
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    // The xterm numbering: F13-F24 Shift, F25-F36 Ctrl, F37-F48 Ctrl+Shift, F49-F60 Alt.
    static constexpr int kGroupMods[] = {0, mod::Shift, mod::Ctrl, mod::Ctrl | mod::Shift,
                                         mod::Alt};
    int n = code - KEY_F(1);
    push(FKey(n % 12 + 1), kGroupMods[n / 12]);
    return;
  }
  if (const KeyForm* f = Find(kCursesKeys, code)) {
    push(f->key, f->modifiers);
    return;
  }
  if (code == KEY_BACKSPACE) {
    out.push_back(alt ? KeyEvent{0, 14, 0} : KeyEvent{8, 0, 0});
    return;
  }
  if (code == KEY_ENTER) {
    out.push_back(alt ? KeyEvent{0, 28, 0} : KeyEvent{13, 0, 0});
    return;
  }
  // Anything else is decoded from the bytes the terminal description gives it; a code without
  // a sequence (the mouse, say) is no key of ours.
  std::string bytes = lookup_ ? lookup_(code) : std::string();
  if (bytes.empty()) return;
  if (alt) out.push_back(KeyEvent{kEsc, 0, 0});  // as the same bytes after an Esc would give
  KeyDecoder raw(utf8_);
  raw.FeedBytes(bytes, out);
  raw.Timeout(out);
}

void KeyDecoder::Text(char32_t cp, std::vector<KeyEvent>& out) {
  // A glyph of the control range typed as text (the terminal's own paste of a drawn screen,
  // say) would act as Enter, Backspace or Ctrl+C: it is dropped like any unmappable character.
  int ch = UnicodeToCp437(cp);
  if (ch >= 0x20 && ch != 0x7F) out.push_back(KeyEvent{static_cast<uint8_t>(ch), 0, 0});
}

void KeyDecoder::Timeout(std::vector<KeyEvent>& out) {
  State s = state_;
  state_ = State::Ground;
  if (s == State::Escape) {
    out.push_back(KeyEvent{kEsc, 0, 0});  // a lone Esc
  } else if (s == State::Csi && params_.empty()) {
    out.push_back(KeyEvent{0, AltScan('['), 0});  // Alt+[ typed alone
  } else if (s == State::Ss3 && params_.empty()) {
    out.push_back(KeyEvent{0, AltScan('o'), 0});
  }
  // A sequence cut short is dropped.
}

}  // namespace vemko
