// Writing a file over its own bytes, for a file the user may write in a directory that takes no
// temporary file beside it. Nothing may stop that halfway, so the signals that end the program
// wait until it is finished.
#pragma once
#include <signal.h>

#include <string>

#include "platform/failure.h"

namespace vemko {

class InPlaceWrite {
 public:
  InPlaceWrite() = default;
  // Closes the file and lets the held signals go.
  ~InPlaceWrite();
  InPlaceWrite(InPlaceWrite&& other) noexcept;
  InPlaceWrite& operator=(InPlaceWrite&& other) noexcept;
  InPlaceWrite(const InPlaceWrite&) = delete;
  InPlaceWrite& operator=(const InPlaceWrite&) = delete;

  bool Active() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  friend bool BeginInPlace(const std::string&, const std::string&, const Error&, InPlaceWrite*,
                           Error*);
  friend bool FinishInPlace(InPlaceWrite*, const std::string&, Error*);
  void Drop();
  int fd_ = -1;
  bool holding_ = false;
  sigset_t heldFrom_{};
};

// Opens target (name with its links followed) to be written from its start, the terminating
// signals held. noTemp is why no temporary file could be made, for the message when this fails
// too.
bool BeginInPlace(const std::string& name, const std::string& target, const Error& noTemp,
                  InPlaceWrite* w, Error* err);
// Cuts the file to what was written and makes it durable; the signals are let go after.
bool FinishInPlace(InPlaceWrite* w, const std::string& name, Error* err);

}  // namespace vemko
