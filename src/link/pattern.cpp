#include "link/pattern.h"

#include <bit>
#include <cstring>

#include "platform/port.h"

namespace vemko {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;

// Bit 7 - k set where byte k of the eight in w equals c. Every line step of every chip operation
// passes through here, so the eight comparisons are done at once on a 64-bit word.
uint8_t BytesEqual(uint64_t w, char c) {
  uint64_t t = w ^ (kOnes * static_cast<uint8_t>(c));    // zero bytes where equal
  uint64_t zero = ~(((t & kLow7) + kLow7) | t | kLow7);  // 0x80 in exactly those bytes
  // Gathered into one byte, byte 0 on top.
  return static_cast<uint8_t>(((zero >> 7) * 0x8040201008040201ull) >> 56);
}

}  // namespace

uint8_t ApplyPattern(uint8_t value, std::string_view pattern) {
  if (pattern.size() != 8) return value;
  uint64_t w;
  std::memcpy(&w, pattern.data(), sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return static_cast<uint8_t>((value & ~BytesEqual(w, '0')) | BytesEqual(w, '1'));
}

void StepData(uint16_t base, std::string_view pattern) {
  PortWrite(base, ApplyPattern(static_cast<uint8_t>(PortRead(base)), pattern));
}

void StepControl(uint16_t base, std::string_view pattern) {
  uint16_t reg = static_cast<uint16_t>(base + 2);
  PortWrite(reg, ApplyPattern(static_cast<uint8_t>(PortRead(reg)), pattern));
}

}  // namespace vemko
