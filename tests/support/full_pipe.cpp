/*
 * Shrinks a pipe to 4096 bytes, stuffs it until no byte fits, then empties it with a bounded wait
 * or with none, so that a test decides when a held-up writer goes on.
 */
#include "full_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace vemko::test {

namespace {
constexpr int kBoundMs = 10000;
}

FullPipe::FullPipe() {
  EXPECT_EQ(::pipe2(fd_, O_CLOEXEC), 0);
  ::fcntl(fd_[1], F_SETPIPE_SZ, 4096);
}

FullPipe::~FullPipe() {
  ::close(fd_[0]);
  ::close(fd_[1]);
}

size_t FullPipe::Fill() {
  // Without O_NONBLOCK the write that finds the pipe full would hang the test. The old flags come
  // back afterwards, so that later writers do block.
  int flags = ::fcntl(fd_[1], F_GETFL);
  ::fcntl(fd_[1], F_SETFL, flags | O_NONBLOCK);
  size_t n = 0;
  ssize_t w;
  while ((w = ::write(fd_[1], "x", 1)) > 0) n += static_cast<size_t>(w);
  ::fcntl(fd_[1], F_SETFL, flags);
  return n;
}

bool FullPipe::Arrived() {
  pollfd p{fd_[0], POLLIN, 0};
  return ::poll(&p, 1, kBoundMs) == 1;
}

std::string FullPipe::Read(size_t n) {
  std::string got;
  char buf[4096];
  while (got.size() < n && Arrived()) {
    ssize_t r = ::read(fd_[0], buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

std::string FullPipe::Rest() {
  std::string got;
  char buf[4096];
  pollfd p{fd_[0], POLLIN, 0};
  while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    ssize_t r = ::read(fd_[0], buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

}  // namespace vemko::test
