// Intel HEX image files, as 8051 toolchains write them: data records placed at their addresses.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/state.h"

namespace vemko {

// A name ending in ".hex" or ".ihx", in any case.
bool HasIntelHexName(const std::string& name);

// Text that begins, after an optional UTF-8 byte-order mark and blanks, with a record mark and a
// hex digit. A .hex or .ihx file that does is read as Intel HEX, and refused when it does not
// parse; other content (a raw image saved under such a name) is loaded raw.
bool LooksLikeIntelHex(std::string_view content);

// What a file to be read as Intel HEX holds, from its bytes: Intel HEX text (LooksLikeIntelHex),
// binary bytes (a raw image: a byte below 20 other than a blank, a line end or a DOS end-of-file
// byte 1A), or other text, which says what it looks like instead.
struct HexContent {
  enum Kind { kIntelHex, kBinary, kOtherText } kind = kIntelHex;
  // kOtherText: "UTF-16 text: save it as ASCII", "Motorola S-records, not Intel HEX" or
  // "line N does not begin with ':'" (N the first line that is not blank).
  std::string why;
};
HexContent ClassifyHexContent(std::string_view content);

struct IntelHexImage {
  enum Status { kOk, kTooLarge, kBadRecord } status = kOk;
  // The image with every byte the records do not cover erased (FF), and which bytes they cover.
  std::array<uint8_t, kImageSize> bytes{};
  std::array<bool, kImageSize> covered{};
  // The highest address written plus one.
  uint16_t length = 0;
  // kBadRecord: what is wrong, with the line number, fit for a message box.
  std::string message;
};

// A UTF-8 byte-order mark before the first record is passed by, and whatever follows the end
// record (a DOS end-of-file byte 1A, say) is never read.
IntelHexImage ParseIntelHex(std::string_view content);

// The bytes as Intel HEX text: data records of 16 bytes from address 0, none left out, then the
// end record; lines end in LF.
std::string IntelHexText(const uint8_t* bytes, size_t length);

}  // namespace vemko
