#include "image/checksum.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "state/state.h"
#include "ui/stderr_lines.h"

namespace vemko {

Checksums ChecksumsOf(const uint8_t* bytes, size_t length) {
  Checksums c;
  // zlib takes a length of uInt; an image is never near its limit.
  c.crc32 =
      static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(length)));
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += bytes[i];
  c.sum16 = static_cast<uint16_t>(sum & 0xFFFF);
  return c;
}

Checksums ImageChecksums() {
  size_t length = std::min<size_t>(State.ImageLength, State.Image.size());
  return ChecksumsOf(State.Image.data(), length);
}

Checksums ChipChecksums() {
  size_t length = std::min<size_t>(State.McuSize, State.Image.size());
  return ChecksumsOf(State.Image.data(), length);
}

std::string FormatChecksums(const Checksums& c) {
  char text[40];
  std::snprintf(text, sizeof text, "crc32 %08X, sum16 %04X", static_cast<unsigned>(c.crc32),
                static_cast<unsigned>(c.sum16));
  return text;
}

void NoteChipChecksums() {
  Checksums c = ChipChecksums();
  State.ChipFiguresKnown = 1;
  State.ChipFiguresSize = State.McuSize;
  State.ChipCrc32 = c.crc32;
  State.ChipSum16 = c.sum16;
  if (State.McuSize > 0)
    Inform("chip",
           AddressText(0) + "-" + AddressText(State.McuSize - 1u) + ": " + FormatChecksums(c));
}

void ForgetChipChecksums() {
  State.ChipFiguresKnown = 0;
}

}  // namespace vemko
