// What put each image byte where it is (State.ImageOrigin): the fill of --fill before a load,
// the bytes an earlier load or read leaves past a file's end, and an image nothing was put into.
#pragma once
#include <string>

#include "state/state.h"

namespace vemko {

// Bytes from to to - 1 were put there by origin; anything but None means the image was given.
void MarkImage(unsigned from, unsigned to, ByteOrigin origin);

// Before an accepted load: with --fill, every image byte set to its value and marked None.
void FillBeforeLoad();

// The bytes past the loaded file's end (ImageLength) and below McuSize that an earlier load or
// read put there, as address ranges ("0x009B-0x07FF", several joined by ", "); "" when none.
std::string LeftoverRanges();

// In the batch face, after an accepted load: the warning that LeftoverRanges names bytes.
void WarnOfLeftovers();

// What programming writes into the chip when nothing was put into the image since start
// ("the chip gets 2048 bytes of 00"); "" once something was. Before an identification that may
// change McuSize the size is not known: sizeKnown false names none ("every byte of the chip gets
// 00").
std::string NothingLoadedText(bool sizeKnown = true);

}  // namespace vemko
