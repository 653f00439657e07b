// A pipe of one page that a test fills to the last byte, so that the output's writer is held up
// in a write to it until the test reads; what arrives shows what the queue wrote.
#pragma once
#include <string>

namespace vemko::test {

class FullPipe {
 public:
  FullPipe();
  ~FullPipe();
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  int WriteEnd() const { return fd_[1]; }
  // Fills it to the last byte; how many bytes that took.
  size_t Fill();
  // Something has arrived (within a bound of ten seconds).
  bool Arrived();
  // The next n bytes, as they arrive (each within the bound).
  std::string Read(size_t n);
  // What it holds now, without waiting.
  std::string Rest();

 private:
  int fd_[2] = {-1, -1};
};

}  // namespace vemko::test
