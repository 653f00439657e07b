// Replacing a file whole: the new contents go to a temporary file beside it, are made durable and
// renamed over it, so that the file is at every instant either the old one or the new one. The
// temporary file has a short name of its own (never too long where the file's own name is valid)
// and, where the file system allows it, no name at all until just before the rename.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/failure.h"

namespace vemko {

class Replacement {
 public:
  Replacement() = default;
  // Dropped before CommitReplacement, the temporary file goes and the old file stays as it was.
  ~Replacement();
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool Active() const { return fd_ >= 0; }
  // Where the new contents are written.
  int fd() const { return fd_; }
  // The file replaced: the name with its symbolic links followed.
  const std::string& target() const { return target_; }

 private:
  friend bool BeginReplacement(const std::string&, Replacement*, Error*);
  friend bool CommitReplacement(Replacement*, const std::string&, Error*);
  void Drop();
  int fd_ = -1;
  std::string target_;
  std::string temp_;
  mode_t mode_ = 0;
  bool unnamed_ = false;  // made with O_TMPFILE, named only just before the rename
};

// Starts replacing the file name (or creating it): through a symbolic link the file it names is
// replaced, keeping its permissions. A directory, a device or a pipe is refused (error 5), not
// replaced by a plain file. err->cause is set only when the temporary file could not be made.
bool BeginReplacement(const std::string& name, Replacement* r, Error* err);
// Makes the contents durable and puts them in the place of the old file.
bool CommitReplacement(Replacement* r, const std::string& name, Error* err);

}  // namespace vemko
