// The figures by which a person checks that two copies of an image are the same: a CRC-32 that
// gzip, Python's zlib.crc32 and crc32(1) reproduce, and the 16-bit byte sum that device
// programmers show as their "checksum".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vemko {

struct Checksums {
  uint32_t crc32 = 0;  // IEEE polynomial, as zlib computes it
  uint16_t sum16 = 0;  // the bytes added modulo 65536
};

Checksums ChecksumsOf(const uint8_t* bytes, size_t length);

// The image as the file gave it: address 0 to ImageLength - 1 (for a raw file, the file itself).
Checksums ImageChecksums();

// The chip's McuSize bytes as the image holds them, which is the chip's content right after R
// or after a verify that matched.
Checksums ChipChecksums();

// "crc32 38A8BEBB, sum16 1A2B".
std::string FormatChecksums(const Checksums& c);

// What the full-screen face's information box says: the image file's name, length and figures,
// and the chip's when this run has read or verified it.
std::vector<std::string> FiguresLines();

// Keeps the chip's figures for later (the full-screen face's information box) and says them in
// the batch face; a run that has neither read nor verified the chip has none.
void NoteChipChecksums();
// An operation that changes the chip makes its noted figures stale.
void ForgetChipChecksums();

}  // namespace vemko
