// A serial number in the image: where it goes (ADDR,LEN[,FORMAT]), its bytes in each format,
// and whether the image leaves that place free for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vemko {

enum class SerialFormat {
  Le,     // binary, least significant byte first
  Be,     // binary, most significant byte first
  Bcd,    // two decimal digits a byte, most significant first
  Ascii,  // decimal digits, zero-padded, most significant first
};

struct SerialPlace {
  unsigned address = 0;
  unsigned length = 0;  // 1 to 8 bytes
  SerialFormat format = SerialFormat::Le;
};

// "ADDR,LEN[,FORMAT]": ADDR decimal or 0x hexadecimal, LEN 1 to 8, FORMAT le, be, bcd or ascii;
// the place must end within the largest chip. False with error saying what is wrong.
bool ParseSerialPlace(const std::string& text, SerialPlace& place, std::string& error);

// The format's name as the option takes it.
const char* SerialFormatName(SerialFormat format);

// The number's bytes in the place's format and length; false when it does not fit.
bool EncodeSerial(uint64_t number, const SerialPlace& place, std::vector<uint8_t>& bytes);

// Why the image cannot take a serial number at place: the place reaches past the chip's
// McuSize bytes, or a byte there that a loaded file put there (this load's or an earlier one's)
// is not FF ("" when free: every byte FF, or never written since start, or put there by a read
// of the chip or a number given before).
std::string SerialPlaceRefusal(const SerialPlace& place);

// Writes the number's bytes into the image at the place; ImageLength then reaches at least to the
// place's end. The batch face warns when a read of the chip had put anything but FF there: the
// unit's old serial number.
void PutSerial(const SerialPlace& place, const std::vector<uint8_t>& bytes);

}  // namespace vemko
