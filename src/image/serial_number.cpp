/*
 * Turns a serial number into bytes and places them in the image. ParseSerialPlace checks the
 * option text and yields a SerialPlace, which EncodeSerial uses to lay out the number and
 * SerialPlaceRefusal to test the image. PutSerial checks neither the chip's size nor whether a
 * loaded file owns the bytes, so the refusal has to be asked for first. The origin marks kept
 * beside the image are what let a later number replace an earlier one.
 */
#include "image/serial_number.h"

#include <cstdio>
#include <optional>

#include "image/image_origin.h"
#include "platform/numbers.h"
#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

// The loop body runs before the test, so 0 gives one digit rather than none.
std::vector<uint8_t> DecimalDigits(uint64_t number) {
  std::vector<uint8_t> digits;  // most significant first
  do {
    digits.insert(digits.begin(), static_cast<uint8_t>(number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}

}  // namespace

const char* SerialFormatName(SerialFormat format) {
  switch (format) {
    case SerialFormat::Le:
      return "le";
    case SerialFormat::Be:
      return "be";
    case SerialFormat::Bcd:
      return "bcd";
    case SerialFormat::Ascii:
      return "ascii";
  }
  return "le";
}

// The error text is set only on failure. A bad format is found after address and length are
// stored, so place may be partly changed when this returns false.
bool ParseSerialPlace(const std::string& text, SerialPlace& place, std::string& error) {
  // Starts with one empty part, and each comma opens another, so empty fields are kept: "16,"
  // gives two parts and fails on the length, not on the count.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    error = "ADDR,LEN or ADDR,LEN,FORMAT";
    return false;
  }
  const std::optional<unsigned long long> addressRead = DecimalOrHex<unsigned long long>(parts[0]);
  if (!addressRead) {
    error = "an address in decimal or 0x hexadecimal first";
    return false;
  }
  const std::optional<unsigned long long> lengthRead = DecimalOrHex<unsigned long long>(parts[1]);
  if (!lengthRead || *lengthRead < 1 || *lengthRead > 8) {
    error = "a length of 1 to 8 bytes second";
    return false;
  }
  const unsigned long long address = *addressRead, length = *lengthRead;
  // Compared without a sum, which would wrap round for an address near 2^64.
  if (address >= kImageSize || length > kImageSize - address) {
    error = "a place that ends within the largest chip's 4096 bytes";
    return false;
  }
  // The narrowing loses nothing: the address is below kImageSize and the length is 1 to 8. A place
  // may end exactly at the image's end, such as 4092 with length 4.
  place.address = static_cast<unsigned>(address);
  place.length = static_cast<unsigned>(length);
  place.format = SerialFormat::Le;
  if (parts.size() == 3) {
    const std::string& f = parts[2];
    if (f == "le")
      place.format = SerialFormat::Le;
    else if (f == "be")
      place.format = SerialFormat::Be;
    else if (f == "bcd")
      place.format = SerialFormat::Bcd;
    else if (f == "ascii")
      place.format = SerialFormat::Ascii;
    else {
      error = "a format of le, be, bcd or ascii third";
      return false;
    }
  }
  return true;
}

bool EncodeSerial(uint64_t number, const SerialPlace& place, std::vector<uint8_t>& bytes) {
  const unsigned n = place.length;
  // A number that does not fit leaves bytes as n zeros, so the result must be checked before they
  // are used.
  bytes.assign(n, 0);
  switch (place.format) {
    case SerialFormat::Le:
    case SerialFormat::Be: {
      // Shifting a 64-bit value by 64 is undefined, and any number fits 8 bytes, so that length
      // skips the test. With n = 2, 65535 passes and 65536 leaves 1 after the shift and is
      // refused.
      if (n < 8 && (number >> (8 * n)) != 0) return false;
      for (unsigned i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(number >> (8 * i));
        // Bytes are taken from the low end up: 0x1234 in two bytes is 34 12 as Le and 12 34 as Be.
        bytes[place.format == SerialFormat::Le ? i : n - 1 - i] = b;
      }
      return true;
    }
    case SerialFormat::Bcd: {
      std::vector<uint8_t> digits = DecimalDigits(number);
      if (digits.size() > 2 * n) return false;
      // Zeros in front make exactly two digits for each byte: 123 in two bytes becomes 0 1 2 3,
      // stored as 01 23.
      digits.insert(digits.begin(), 2 * n - digits.size(), 0);
      for (unsigned i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(digits[2 * i] << 4 | digits[2 * i + 1]);
      return true;
    }
    case SerialFormat::Ascii: {
      std::vector<uint8_t> digits = DecimalDigits(number);
      if (digits.size() > n) return false;
      // Here each digit takes a whole byte, so 42 in four bytes is the text 0042, stored as 30 30
      // 34 32.
      digits.insert(digits.begin(), n - digits.size(), 0);
      for (unsigned i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>('0' + digits[i]);
      return true;
    }
  }
  return false;
}

std::string SerialPlaceRefusal(const SerialPlace& place) {
  char line[160];
  // The last address inside the place, not one past it; this relies on a length of at least 1.
  const unsigned end = place.address + place.length - 1;
  if (place.address + place.length > State.McuSize) {
    std::snprintf(line, sizeof line,
                  "the serial number's place 0x%04X-0x%04X is past the chip's %u bytes",
                  place.address, end, static_cast<unsigned>(State.McuSize));
    return line;
  }
  // Free: FF, never written since start (or only by --fill), a number given before, or what a
  // read of the chip put there (a serialized unit read back is flashed again with a new number).
  for (unsigned a = place.address; a <= end; ++a) {
    // Both conditions are needed: an FF from the file counts as free, and so does a byte of
    // another origin whatever its value.
    if (State.Image[a] != 0xFF && State.ImageOrigin[a] == ByteOrigin::File) {
      std::snprintf(line, sizeof line,
                    "the image holds %02X at 0x%04X, in the serial number's place 0x%04X-0x%04X "
                    "(it must be left FF)",
                    State.Image[a], a, place.address, end);
      return line;
    }
  }
  return "";
}

void PutSerial(const SerialPlace& place, const std::vector<uint8_t>& bytes) {
  const unsigned last = place.address + place.length - 1;
  // Has to run before MarkImage below, which replaces the Chip marks this looks for. One warning
  // covers the whole place, hence the break.
  for (unsigned a = place.address; a <= last; ++a) {
    if (State.Image[a] != 0xFF && State.ImageOrigin[a] == ByteOrigin::Chip) {
      Warn("the serial number's place " + AddressText(place.address) + "-" + AddressText(last) +
           " holds what R read from the chip: its old serial number is overwritten");
      break;
    }
  }
  // The end given to MarkImage is exclusive. With the Serial mark, SerialPlaceRefusal lets the
  // next number go over this one.
  MarkImage(place.address, last + 1, ByteOrigin::Serial);
  for (unsigned i = 0; i < place.length && i < bytes.size(); ++i)
    State.Image[place.address + i] = bytes[i];
  // What the file gave ends before the number: the image now reaches to its end, so that its
  // figures name the number too.
  const unsigned end = place.address + place.length;
  if (State.ImageLength < end) State.ImageLength = static_cast<uint16_t>(end);
}

}  // namespace vemko
