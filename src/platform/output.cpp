#include "platform/output.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/port.h"
#include "platform/signals.h"

namespace vemko {

namespace {

struct Chunk {
  int fd;
  std::string data;
  bool redraw;
};

// How long output that stands still is waited for once a signal is to end the program.
constexpr long kGraceMs = 1000;
// The most one write takes: the writer's progress through a long chunk shows, so that a reader
// that takes it slowly is not taken for one that stands still, and a chunk of a line or two is
// one write no other program's output cuts into.
constexpr size_t kPieceBytes = PIPE_BUF;

// A reader that has gone: the program ends as a write of its own would have ended it (the
// writer holds the signals from outside blocked, so the kernel's SIGPIPE for it would never
// arrive).
void PassOnBrokenPipe() {
  struct sigaction sa {};
  if (::sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN)
    ::kill(::getpid(), SIGPIPE);
}

// The queue of one process, shared by the program's thread and the writer. The writer takes the
// front chunk out of the waiting ones before it writes it and holds it as its own until written,
// so what changes the waiting chunks (a newer redraw, the lines taken at the very end) can never
// touch the chunk in flight. Never destroyed: the writer may still be held up in a write while
// the program exits.
class Queue {
 public:
  Queue();
  const pid_t owner = ::getpid();  // a forked child starts a queue and a writer of its own

  void Put(int fd, std::string_view data, bool redraw);
  void TakeCapturedOutput();
  void SetCapture(int capture, int target);
  bool Drain();
  void WriteWaitingAtOnce(int fd);
  bool Pending();
  int FirstError();

 private:
  void RunWriter();
  // Writes all of data to fd in pieces, counting each; 0 or the errno of the failure.
  int WriteWhole(int fd, const std::string& data);
  void NoteError(int err);
  // Moves what the capture holds into the queue; true when something was taken.
  bool TakeCapture();
  // Written before going on while the board is down.
  void Queued();

  // Shared with the writer, under m_.
  std::mutex m_;
  std::condition_variable work_;
  std::deque<Chunk> waiting_;  // none of them is being written
  bool inFlight_ = false;      // the writer holds a chunk taken from the front of waiting_
  uint64_t progress_ = 0;      // pieces and chunks written: standing still is no change in it
  uint64_t completed_ = 0;     // chunks written
  int firstError_ = 0;
  int done_ = -1;        // eventfd: the writer has finished a chunk
  bool direct_ = false;  // no writer could be started: written at once, waiting

  // The program's thread alone.
  // The queue stood still for a grace with a signal pending, as of this many chunks written:
  // until one more goes out, the waits that follow do not wait again.
  bool stoodStill_ = false;
  uint64_t stoodStillAt_ = 0;
  int captureFd_ = -1, captureTarget_ = -1;
};

Queue* queue = nullptr;

Queue& TheQueue() {
  if (!queue || queue->owner != ::getpid()) queue = new Queue;
  return *queue;
}

// The queue of this process, if it has one.
Queue* ThisProcessQueue() {
  return queue && queue->owner == ::getpid() ? queue : nullptr;
}

Queue::Queue() {
  done_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The signals from outside are for the program's own thread, which acts on them; a crash in the
  // writer still reaches the crash handler. The thread inherits the mask it is started with.
  sigset_t async, old;
  sigemptyset(&async);
  AddAsynchronousSignals(async);
  if (done_ < 0 || ::pthread_sigmask(SIG_BLOCK, &async, &old) != 0) {
    direct_ = true;
    return;
  }
  try {
    std::thread([this] { RunWriter(); }).detach();
  } catch (const std::system_error&) {
    direct_ = true;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);  // cannot fail: the mask just read
}

void Queue::NoteError(int err) {
  if (firstError_ == 0) firstError_ = err;
}

int Queue::WriteWhole(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, std::min(data.size() - done, kPieceBytes));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
    std::lock_guard<std::mutex> lock(m_);
    ++progress_;
  }
  return 0;
}

void Queue::RunWriter() {
  ::pthread_setname_np(::pthread_self(), "vemko-output");  // for ps, gdb and the tests
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    work_.wait(lock, [this] { return !waiting_.empty(); });
    const Chunk chunk = std::move(waiting_.front());
    waiting_.pop_front();
    inFlight_ = true;
    lock.unlock();
    int err = WriteWhole(chunk.fd, chunk.data);
    if (err == EPIPE) PassOnBrokenPipe();
    lock.lock();
    if (err != 0) NoteError(err);
    inFlight_ = false;
    ++completed_;
    ++progress_;
    uint64_t one = 1;
    (void)!::write(done_, &one, sizeof one);
  }
}

bool Queue::TakeCapture() {
  if (captureFd_ < 0) return false;
  off_t size = ::lseek(captureFd_, 0, SEEK_CUR);
  if (size <= 0) return false;
  std::string data(static_cast<size_t>(size), '\0');
  ssize_t n = ::pread(captureFd_, data.data(), data.size(), 0);
  ::lseek(captureFd_, 0, SEEK_SET);
  (void)!::ftruncate(captureFd_, 0);
  if (n <= 0) return false;
  data.resize(static_cast<size_t>(n));
  std::lock_guard<std::mutex> lock(m_);
  waiting_.push_back(Chunk{captureTarget_, std::move(data), false});
  return true;
}

void Queue::Queued() {
  work_.notify_one();
  if (!BoardPowered()) Drain();
}

void Queue::Put(int fd, std::string_view data, bool redraw) {
  if (direct_) {
    if (int err = WriteWhole(fd, std::string(data))) NoteError(err);
    return;
  }
  TakeCapture();
  {
    std::lock_guard<std::mutex> lock(m_);
    if (redraw && !waiting_.empty() && waiting_.back().redraw && waiting_.back().fd == fd)
      waiting_.back().data.assign(data);
    else
      waiting_.push_back(Chunk{fd, std::string(data), redraw});
  }
  Queued();
}

void Queue::TakeCapturedOutput() {
  if (TakeCapture()) Queued();
}

void Queue::SetCapture(int capture, int target) {
  if (captureFd_ >= 0) TakeCapturedOutput();
  captureFd_ = capture;
  captureTarget_ = target;
}

bool Queue::Drain() {
  if (direct_) return true;
  if (TakeCapture()) work_.notify_one();
  // The ending signals reach the program only inside the wait, so that one arriving just before
  // it still ends it; a resize waits until after it.
  sigset_t block, old;
  sigemptyset(&block);
  AddEndingSignals(block);
  sigaddset(&block, SIGWINCH);
  // Neither mask call can fail: a valid how and sets of our own.
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  sigset_t during = old;
  sigaddset(&during, SIGWINCH);
  bool written = true;
  for (;;) {
    bool left;
    uint64_t progress, completed;
    {
      std::lock_guard<std::mutex> lock(m_);
      left = inFlight_ || !waiting_.empty();
      progress = progress_;
      completed = completed_;
    }
    if (!left) break;
    // With a signal on its way to end the program, output that goes out is still waited for, but
    // output that stands still no longer.
    const bool ending = PendingSignal() != 0;
    if (ending && stoodStill_ && completed == stoodStillAt_) {
      written = false;
      break;
    }
    const timespec grace{kGraceMs / 1000, (kGraceMs % 1000) * 1000000L};
    pollfd p{done_, POLLIN, 0};
    int r = ::ppoll(&p, 1, ending ? &grace : nullptr, &during);
    if (r > 0) {
      uint64_t n;
      (void)!::read(done_, &n, sizeof n);
    } else if (r == 0) {
      std::lock_guard<std::mutex> lock(m_);
      if (progress_ == progress) {
        stoodStill_ = true;
        stoodStillAt_ = completed_;
        written = false;
        break;
      }
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return written;
}

void Queue::WriteWaitingAtOnce(int fd) {
  std::string data;
  {
    std::lock_guard<std::mutex> lock(m_);
    for (auto i = waiting_.begin(); i != waiting_.end();) {
      if (i->fd != fd) {
        ++i;
        continue;
      }
      data += i->data;
      i = waiting_.erase(i);
    }
  }
  pollfd p{fd, POLLOUT, 0};
  if (!data.empty() && ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
    (void)!::write(fd, data.data(), data.size());
}

bool Queue::Pending() {
  std::lock_guard<std::mutex> lock(m_);
  return inFlight_ || !waiting_.empty();
}

int Queue::FirstError() {
  std::lock_guard<std::mutex> lock(m_);
  return firstError_;
}

}  // namespace

void PutOutput(int fd, std::string_view data, bool redraw) {
  TheQueue().Put(fd, data, redraw);
}

void TakeCapturedOutput() {
  TheQueue().TakeCapturedOutput();
}

bool DrainOutput() {
  Queue* q = ThisProcessQueue();
  return !q || q->Drain();
}

void WriteWaitingAtOnce(int fd) {
  if (Queue* q = ThisProcessQueue()) q->WriteWaitingAtOnce(fd);
}

bool OutputPending() {
  Queue* q = ThisProcessQueue();
  return q && q->Pending();
}

void SetOutputCapture(int capture, int target) {
  TheQueue().SetCapture(capture, target);
}

int FirstWriteError() {
  Queue* q = ThisProcessQueue();
  return q ? q->FirstError() : 0;
}

}  // namespace vemko
