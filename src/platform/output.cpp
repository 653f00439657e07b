#include "platform/output.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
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

// Shared by the program and the writer. Never destroyed: the writer may still be held up in a
// write while the program exits.
struct Queue {
  pid_t owner = 0;  // a forked child starts a queue and a writer of its own
  std::mutex m;
  std::condition_variable work;
  std::deque<Chunk> chunks;  // the front one is being written while writing is set
  bool writing = false;
  std::string inFlight;    // the front chunk's bytes, taken out of it while it is written
  size_t frontDone = 0;    // bytes of it written
  uint64_t completed = 0;  // chunks written so far
  int firstError = 0;
  int done = -1;        // eventfd: the writer has finished a chunk
  bool direct = false;  // no writer could be started: written here, waiting
};

Queue* queue = nullptr;
// How long output that stands still is waited for once a signal is to end the program.
constexpr long kGraceMs = 1000;
// The queue stood still for that long with a signal pending, as of this many chunks written:
// until one more goes out, the waits that follow do not wait again.
bool stoodStill = false;
uint64_t stoodStillAt = 0;
int captureFd = -1, captureTarget = -1;

void NoteError(Queue& q, int err) {
  if (q.firstError == 0) q.firstError = err;
}

// A reader that has gone: the program ends as a write of its own would have ended it (the
// writer holds the signals from outside blocked, so the kernel's SIGPIPE for it would never
// arrive).
void PassOnBrokenPipe() {
  struct sigaction sa {};
  if (::sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN)
    ::kill(::getpid(), SIGPIPE);
}

// Writes all of it; 0 or the errno of the failure.
int WriteWhole(Queue& q, int fd, const std::string& data, bool track) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
    if (track) {
      std::lock_guard<std::mutex> lock(q.m);
      q.frontDone = done;
    }
  }
  return 0;
}

void RunWriter(Queue* q) {
  ::pthread_setname_np(::pthread_self(), "vemko-output");  // for ps, gdb and the tests
  std::unique_lock<std::mutex> lock(q->m);
  for (;;) {
    q->work.wait(lock, [q] { return !q->chunks.empty(); });
    // The bytes are taken out of the queue, which the program may change meanwhile.
    const int fd = q->chunks.front().fd;
    q->inFlight.swap(q->chunks.front().data);
    q->writing = true;
    q->frontDone = 0;
    lock.unlock();
    int err = WriteWhole(*q, fd, q->inFlight, true);
    if (err == EPIPE) PassOnBrokenPipe();
    lock.lock();
    if (err != 0) NoteError(*q, err);
    q->chunks.pop_front();
    ++q->completed;
    q->writing = false;
    q->frontDone = 0;
    q->inFlight.clear();
    uint64_t one = 1;
    (void)!::write(q->done, &one, sizeof one);
  }
}

Queue& TheQueue() {
  if (queue && queue->owner == ::getpid()) return *queue;
  queue = new Queue;
  queue->owner = ::getpid();
  queue->done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The signals from outside are for the program's own thread, which acts on them; a crash in the
  // writer still reaches the crash handler. The thread inherits the mask it is started with.
  sigset_t async, old;
  sigemptyset(&async);
  AddAsynchronousSignals(async);
  if (queue->done < 0 || ::pthread_sigmask(SIG_BLOCK, &async, &old) != 0) {
    queue->direct = true;
    return *queue;
  }
  try {
    std::thread(RunWriter, queue).detach();
  } catch (const std::system_error&) {
    queue->direct = true;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);  // cannot fail: the mask just read
  return *queue;
}

// Moves what the capture holds into the queue; true when something was taken.
bool TakeCapture(Queue& q) {
  if (captureFd < 0) return false;
  off_t size = ::lseek(captureFd, 0, SEEK_CUR);
  if (size <= 0) return false;
  std::string data(static_cast<size_t>(size), '\0');
  ssize_t n = ::pread(captureFd, data.data(), data.size(), 0);
  ::lseek(captureFd, 0, SEEK_SET);
  (void)!::ftruncate(captureFd, 0);
  if (n <= 0) return false;
  data.resize(static_cast<size_t>(n));
  std::lock_guard<std::mutex> lock(q.m);
  q.chunks.push_back(Chunk{captureTarget, std::move(data), false});
  return true;
}

// Written before going on while the board is down.
void Queued(Queue& q) {
  q.work.notify_one();
  if (!BoardPowered()) DrainOutput();
}

}  // namespace

void PutOutput(int fd, std::string_view data, bool redraw) {
  Queue& q = TheQueue();
  if (q.direct) {
    if (int err = WriteWhole(q, fd, std::string(data), false)) NoteError(q, err);
    return;
  }
  TakeCapture(q);
  {
    std::lock_guard<std::mutex> lock(q.m);
    bool frontBusy = q.writing && q.chunks.size() == 1;
    if (redraw && !q.chunks.empty() && !frontBusy && q.chunks.back().redraw &&
        q.chunks.back().fd == fd)
      q.chunks.back().data.assign(data);
    else
      q.chunks.push_back(Chunk{fd, std::string(data), redraw});
  }
  Queued(q);
}

void TakeCapturedOutput() {
  Queue& q = TheQueue();
  if (TakeCapture(q)) Queued(q);
}

bool DrainOutput() {
  if (!queue || queue->owner != ::getpid() || queue->direct) return true;
  Queue& q = *queue;
  if (TakeCapture(q)) q.work.notify_one();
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
    size_t left, frontDone;
    uint64_t completed;
    {
      std::lock_guard<std::mutex> lock(q.m);
      left = q.chunks.size();
      frontDone = q.frontDone;
      completed = q.completed;
    }
    if (left == 0) break;
    // With a signal on its way to end the program, output that goes out is still waited for, but
    // output that stands still no longer.
    const bool ending = PendingSignal() != 0;
    if (ending && stoodStill && completed == stoodStillAt) {
      written = false;
      break;
    }
    const timespec grace{kGraceMs / 1000, (kGraceMs % 1000) * 1000000L};
    pollfd p{q.done, POLLIN, 0};
    int r = ::ppoll(&p, 1, ending ? &grace : nullptr, &during);
    if (r > 0) {
      uint64_t n;
      (void)!::read(q.done, &n, sizeof n);
    } else if (r == 0) {
      std::lock_guard<std::mutex> lock(q.m);
      if (q.chunks.size() == left && q.frontDone == frontDone) {
        stoodStill = true;
        stoodStillAt = q.completed;
        written = false;
        break;
      }
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return written;
}

void WriteWaitingAtOnce(int fd) {
  if (!queue || queue->owner != ::getpid()) return;
  std::string data;
  {
    std::lock_guard<std::mutex> lock(queue->m);
    auto& chunks = queue->chunks;
    for (auto i = chunks.begin() + (queue->writing ? 1 : 0); i != chunks.end();) {
      if (i->fd != fd) {
        ++i;
        continue;
      }
      data += i->data;
      i = chunks.erase(i);
    }
  }
  pollfd p{fd, POLLOUT, 0};
  if (!data.empty() && ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
    (void)!::write(fd, data.data(), data.size());
}

bool OutputPending() {
  if (!queue || queue->owner != ::getpid()) return false;
  std::lock_guard<std::mutex> lock(queue->m);
  return !queue->chunks.empty();
}

std::string UnwrittenOutput(int fd) {
  std::string out;
  if (!queue || queue->owner != ::getpid()) return out;
  std::lock_guard<std::mutex> lock(queue->m);
  for (size_t i = 0; i < queue->chunks.size(); ++i) {
    const Chunk& c = queue->chunks[i];
    if (c.fd != fd) continue;
    if (i == 0 && queue->writing)
      out.append(queue->inFlight, queue->frontDone);
    else
      out.append(c.data);
  }
  return out;
}

void SetOutputCapture(int capture, int target) {
  if (captureFd >= 0) TakeCapturedOutput();
  captureFd = capture;
  captureTarget = target;
}

int FirstWriteError() {
  if (!queue || queue->owner != ::getpid()) return 0;
  std::lock_guard<std::mutex> lock(queue->m);
  return queue->firstError;
}

}  // namespace vemko
