// The file that holds the next serial number, as decimal text, shared by every program that
// gives numbers from it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace vemko {

// What TakeSerialNumber found; ok false with why set when nothing was taken (a file error's
// why is its whole line, "vemko: error 2: ...").
struct SerialTaken {
  bool ok = false;
  uint64_t number = 0;
  std::string why;
};

// Takes the next number from file and leaves number + step in its place, with the lock beside
// the file held from the read to the rename of the new file, so that two programs never take
// the same number. check runs on the number before anything is written: when it says why the
// number cannot be used (it does not fit the chip's place), nothing is taken.
SerialTaken TakeSerialNumber(const std::string& file, uint64_t step,
                             const std::function<std::string(uint64_t)>& check);

}  // namespace vemko
