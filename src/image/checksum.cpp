/*
 * Computes a CRC-32 and a byte sum over the start of State.Image and words them for the
 * information box and the batch face. The file's figures are worked out anew on each call, while
 * the chip's are a snapshot in State that FiguresLines shows until ForgetChipChecksums drops it.
 * Both come from the same image buffer, so NoteChipChecksums must run while that buffer still
 * equals the chip's content.
 */
#include "image/checksum.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "image/image_origin.h"
#include "platform/cp437.h"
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
  // Only the low 16 bits are kept: 300 bytes of FF add up to 76500, or 0x12AD4, and give 2AD4.
  c.sum16 = static_cast<uint16_t>(sum & 0xFFFF);
  return c;
}

Checksums ImageChecksums() {
  // The smaller of the two sizes is used, so that the sums never read past the image array.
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

std::vector<std::string> FiguresLines() {
  std::vector<std::string> lines;
  if (State.ImageFromFile) {
    const unsigned length = State.ImageLength;
    lines.push_back(std::string("Image ")
                        .append(NameToCp437(State.ReadFileName))
                        .append(": ")
                        .append(std::to_string(length))
                        .append(length == 1 ? " byte" : " bytes"));
    lines.push_back(std::string("  ").append(FormatChecksums(ImageChecksums())));
    // These bytes lie past ImageLength and are therefore not part of the figures in the line
    // above.
    const std::string left = LeftoverRanges();
    if (!left.empty()) lines.push_back("  " + left + ": what an earlier load or read left");
  } else {
    lines.push_back("Image: no file loaded");
  }
  if (State.ChipFiguresKnown) {
    Checksums chip{State.ChipCrc32, State.ChipSum16};
    lines.push_back(std::string("Chip ")
                        .append(AddressText(0))
                        .append("-")
                        .append(AddressText(State.ChipFiguresSize - 1u))
                        .append(":"));
    lines.push_back(std::string("  ").append(FormatChecksums(chip)));
  } else {
    lines.push_back("Chip: not read or verified in this run");
  }
  return lines;
}

void NoteChipChecksums() {
  Checksums c = ChipChecksums();
  State.ChipFiguresKnown = 1;
  // The size is stored with the figures, so that the range shown later is the one they were
  // computed over even if McuSize changes.
  State.ChipFiguresSize = State.McuSize;
  State.ChipCrc32 = c.crc32;
  State.ChipSum16 = c.sum16;
  // With a size of 0 there is no last address to name, and the subtraction would wrap round.
  if (State.McuSize > 0)
    Inform("chip",
           AddressText(0) + "-" + AddressText(State.McuSize - 1u) + ": " + FormatChecksums(c));
}

void ForgetChipChecksums() {
  // Clearing the flag is enough, as FiguresLines tests it before it looks at the stored numbers.
  State.ChipFiguresKnown = 0;
}

}  // namespace vemko
