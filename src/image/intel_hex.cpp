/*
 * Tells Intel HEX text from other content, reads it into an image and writes it. LooksLikeIntelHex
 * only peeks at the first characters, and ClassifyHexContent builds on it to say what else the
 * content may be. ParseIntelHex is the strict reader: it checks a record's form, sum, type and
 * count before using its data, and reports the first error in the result's status without handing
 * over a partial image. IntelHexText goes the other way.
 */
#include "image/intel_hex.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ui/text.h"

namespace vemko {

namespace {

enum RecordType : uint8_t {
  kData = 0,
  kEnd = 1,
  kSegmentBase = 2,
  kSegmentStart = 3,
  kLinearBase = 4,
  kLinearStart = 5,
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kDosEndOfFile = '\x1A';

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A byte-order mark of UTF-16, or its first characters ASCII with a zero byte beside each, as
// Windows' tools write text in UTF-16 without a mark.
bool LooksLikeUtf16(std::string_view content) {
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF")) return true;
  const size_t pairs = std::min<size_t>(content.size() / 2, 8);
  if (pairs == 0) return false;
  // Both byte orders are tried: "A" 00 "B" 00 fits with the zero at index 1 of each pair, 00 "A"
  // 00 "B" with it at index 0. Every pair looked at must fit, and at most eight are.
  for (int zeroAt : {0, 1}) {
    bool all = true;
    for (size_t i = 0; i < pairs && all; ++i) {
      const char zero = content[2 * i + static_cast<size_t>(zeroAt)];
      const auto other =
          static_cast<unsigned char>(content[2 * i + 1 - static_cast<size_t>(zeroAt)]);
      all = zero == 0 && other != 0 && other < 0x80 &&
            (other >= 0x20 || IsBlank(static_cast<char>(other)));
    }
    if (all) return true;
  }
  return false;
}

// The bytes of one record line ":" + pairs of hex digits, or false for anything else.
bool DecodeLine(std::string_view line, std::vector<uint8_t>& bytes) {
  // A colon and whole pairs make an odd length. Refusing an even one also ensures that line[i + 1]
  // below exists.
  if (line.empty() || line[0] != ':' || line.size() % 2 == 0) return false;
  bytes.clear();
  for (size_t i = 1; i < line.size(); i += 2) {
    int hi = HexValue(line[i]), lo = HexValue(line[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// The data count each type must carry; -1 for any.
int FixedCount(uint8_t type) {
  switch (type) {
    case kData:
      return -1;
    case kEnd:
      return 0;
    case kSegmentBase:
    case kLinearBase:
      return 2;
    // Start addresses take four bytes. Unknown types would land here too, but ParseIntelHex
    // refuses them before it asks.
    default:
      return 4;
  }
}

IntelHexImage BadRecord(const char* what, int line) {
  IntelHexImage r;
  r.status = IntelHexImage::kBadRecord;
  r.message = std::string("Intel HEX ") + what + " in line " + std::to_string(line);
  return r;
}

}  // namespace

bool HasIntelHexName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // The cast keeps std::tolower defined for characters that are negative as a plain char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".hex" || ext == ".ihx";
}

bool LooksLikeIntelHex(std::string_view content) {
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  size_t first = 0;
  while (first < content.size() && IsBlank(content[first])) ++first;
  // A hex digit must follow the colon, so text that merely begins with ':' is not taken for a
  // record.
  return first + 1 < content.size() && content[first] == ':' && HexValue(content[first + 1]) >= 0;
}

HexContent ClassifyHexContent(std::string_view content) {
  HexContent r;
  if (LooksLikeIntelHex(content)) return r;
  r.kind = HexContent::kOtherText;
  // This test must come before the search for control characters, where the zero bytes of UTF-16
  // would make the content binary.
  if (LooksLikeUtf16(content)) {
    r.why = "UTF-16 text: save it as ASCII";
    return r;
  }
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  for (char c : content) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass as text, so an accented letter in a file does not make it binary.
    if ((b < 0x20 && !IsBlank(c) && c != '\f' && c != '\v' && c != kDosEndOfFile) || b == 0x7F) {
      r.kind = HexContent::kBinary;
      return r;
    }
  }
  // Newlines among the leading blanks are counted, so that the message names the line where the
  // first real character stands.
  int lineNumber = 1;
  size_t first = 0;
  for (; first < content.size() && IsBlank(content[first]); ++first)
    if (content[first] == '\n') ++lineNumber;
  if (first == content.size()) {
    // Nothing but blanks: the parser says that the end record is missing.
    r.kind = HexContent::kIntelHex;
    return r;
  }
  if (content[first] == 'S' && first + 1 < content.size() && content[first + 1] >= '0' &&
      content[first + 1] <= '9')
    r.why = "Motorola S-records, not Intel HEX";
  else
    r.why = "line " + std::to_string(lineNumber) + " does not begin with ':'";
  return r;
}

IntelHexImage ParseIntelHex(std::string_view content) {
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  IntelHexImage image;
  // Addresses no record names read FF; covered tells them from bytes the file really gives as FF.
  image.bytes.fill(0xFF);
  // A base applies to all data records after it until another base record of either type replaces
  // it.
  uint32_t base = 0;
  uint32_t end = 0;  // highest address written plus one
  std::vector<uint8_t> rec;
  int lineNumber = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    // A last line without a newline is still read.
    if (nl == std::string_view::npos) nl = content.size();
    std::string_view line = content.substr(pos, nl - pos);
    pos = nl + 1;
    // Blank lines are counted before they are skipped, so that error messages match the line
    // numbers of an editor.
    ++lineNumber;
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;
    // The smallest record has five bytes: count, two of address, type and checksum. ":00000001FF"
    // decodes to exactly these, and its count of 0 equals 5 - 5. A count that disagrees with the
    // line's length is a syntax error.
    if (!DecodeLine(line, rec) || rec.size() < 5 || rec[0] != rec.size() - 5)
      return BadRecord("syntax error", lineNumber);
    uint8_t sum = 0;
    // The record's own checksum byte is part of the sum, so an intact record adds up to 0 modulo
    // 256.
    for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) return BadRecord("checksum error", lineNumber);
    uint8_t count = rec[0];
    uint16_t offset = static_cast<uint16_t>(rec[1] << 8 | rec[2]);
    uint8_t type = rec[3];
    const uint8_t* data = rec.data() + 4;
    if (type > kLinearStart) return BadRecord("record type unknown", lineNumber);
    if (FixedCount(type) >= 0 && count != FixedCount(type))
      return BadRecord("syntax error", lineNumber);
    switch (type) {
      case kData:
        for (int k = 0; k < count; ++k) {
          uint32_t address = base + offset + static_cast<uint32_t>(k);
          // One byte outside the image refuses the whole file; a fresh result is returned, so the
          // bytes stored so far are dropped.
          if (address >= kImageSize) {
            IntelHexImage tooLarge;
            tooLarge.status = IntelHexImage::kTooLarge;
            return tooLarge;
          }
          image.bytes[address] = data[k];
          image.covered[address] = true;
          // Records may come in any order, so the highest address counts and not the last: data at
          // 0x10 to 0x1F followed by data at 0x00 leaves end at 0x20. Where records overlap, the
          // later one wins.
          if (address + 1 > end) end = address + 1;
        }
        break;
      case kEnd:
        // Reading stops at the end record, so whatever follows it, such as a DOS end-of-file
        // character, is not checked. Without data records the length is 0.
        image.length = static_cast<uint16_t>(end);
        return image;
      case kSegmentBase:
        // A segment counts in steps of 16 bytes, a linear base in steps of 64 KB: segment 0x1000
        // and linear base 0x0001 both give 0x10000.
        base = static_cast<uint32_t>(data[0] << 8 | data[1]) << 4;
        break;
      case kLinearBase:
        base = static_cast<uint32_t>(data[0] << 8 | data[1]) << 16;
        break;
      default:  // start addresses mean nothing to the chip
        break;
    }
  }
  // Running out of lines is an error even if every record was good, because a file cut off between
  // two records would look just like this.
  IntelHexImage noEnd;
  noEnd.status = IntelHexImage::kBadRecord;
  noEnd.message = "Intel HEX end record missing";
  return noEnd;
}

// The address field has 16 bits and no base record is written, so length must not exceed 65536. A
// length of 0 gives the end record alone.
std::string IntelHexText(const uint8_t* bytes, size_t length) {
  std::string text;
  auto put = [&text](uint8_t b) {
    text += HexDigits[b >> 4];
    text += HexDigits[b & 15];
  };
  for (size_t at = 0; at < length; at += 16) {
    const size_t count = std::min<size_t>(16, length - at);
    const uint8_t head[] = {static_cast<uint8_t>(count), static_cast<uint8_t>(at >> 8),
                            static_cast<uint8_t>(at & 0xFF), kData};
    uint8_t sum = 0;
    text += ':';
    for (uint8_t b : head) {
      put(b);
      sum = static_cast<uint8_t>(sum + b);
    }
    for (size_t k = 0; k < count; ++k) {
      put(bytes[at + k]);
      sum = static_cast<uint8_t>(sum + bytes[at + k]);
    }
    // The checksum is the negated sum, which makes the whole record add up to 0. One byte 41 at
    // address 0 sums to 42, so BE follows and the line is ":0100000041BE".
    put(static_cast<uint8_t>(-sum));
    text += '\n';
  }
  return text + ":00000001FF\n";
}

}  // namespace vemko
