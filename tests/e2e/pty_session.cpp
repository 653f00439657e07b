/*
 * Runs a program as the child of a pseudo-terminal and feeds its output to a libvterm emulator, so
 * that tests can type at it and look at the screen it draws. Start builds the emulator and forks
 * the child; after that ReadOnce is the single place where output is taken in, filling both the
 * raw byte record and the emulated screen. The screen therefore changes only while some call
 * reads: the waiting methods, Drain, WaitExit or a Send that has to wait. Text and colour queries
 * look at the emulator's present state and read nothing themselves. The end of output, the child's
 * exit and the hangup are kept as state that later calls and the destructor rely on.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/utf8.h"
#include "run_program.h"

extern char** environ;

namespace vemko::test {

namespace {

// The monotonic clock keeps the deadlines below right even when the system time is set during a
// test.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Variables of the test's own environment that would change how the program sees its terminal.
bool InheritVariable(const char* entry) {
  // Entries are compared as prefixes: a name with "=" drops just that variable, while "LC_" and
  // "NCURSES_" drop whole families. "TERM=" does not match "TERMINFO=/x", so that one has its own
  // entry.
  for (const char* name : {"TERM=", "TERMINFO=", "TERMINFO_DIRS=", "LINES=", "COLUMNS=", "LANG=",
                           "LC_", "ESCDELAY=", "NCURSES_", "NO_COLOR="}) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return false;
  }
  return true;
}

// Gives -1 for the terminal's default colour and otherwise the palette number, so plain text
// differs from text explicitly set to a colour.
int PaletteIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 256;  // a direct RGB colour: not used by the program, shown as out of the palette
}

}  // namespace

// The user pointer is the PtySession that Start registers. Cursor positions are stored as libvterm
// counts them, from 0, while the cell and row queries count from 1.
struct PtyCallbacks {
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s->cursorVisible_ = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) s->altScreen_ = val->boolean;
    return 1;
  }
  static int MoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* s = static_cast<PtySession*>(user);
    s->cursorRow_ = pos.row;
    s->cursorCol_ = pos.col;
    s->cursorVisible_ = visible;
    return 1;
  }
  // Carries the emulator's own replies, such as answers to terminal queries, back to the program
  // as input. After Hangup the descriptor is -1 and replies are dropped.
  static void Output(const char* bytes, size_t len, void* user) {
    auto* s = static_cast<PtySession*>(user);
    if (s->master_ >= 0 && len > 0) {
      ssize_t n = ::write(s->master_, bytes, len);
      (void)n;
    }
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, PtyCallbacks::MoveCursor, PtyCallbacks::TermProp, nullptr, nullptr,
    nullptr, nullptr};
}  // namespace

std::string ToString(const CellColors& c) {
  return "fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) + (c.bold ? " bold" : "") +
         (c.reverse ? " reverse" : "");
}

PtySession::PtySession(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, const PtyOptions& options) {
  Start(exe, args, cwd, options);
}

PtySession::PtySession(const ProgramDir& dir, const std::vector<std::string>& args,
                       const PtyOptions& options) {
  Start(dir.Exe(), args, dir.path(), options);
}

void PtySession::Start(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& cwd, const PtyOptions& options) {
  cols_ = options.cols;
  rows_ = options.rows;
  // libvterm takes rows before columns, here and in vterm_set_size, the reverse of the order in
  // Resize.
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, PtyCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before the fork.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e)
    if (InheritVariable(*e)) envStrings.push_back(*e);
  envStrings.push_back("TERM=" + options.term);
  envStrings.push_back("LC_ALL=" + options.locale);
  for (const std::string& e : options.env) envStrings.push_back(e);
  std::vector<char*> envp;
  // The pointers are taken only after the last string is added, because growth of the vector could
  // move the strings and leave them dangling. The same goes for argv below.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // The size is handed over with the fork, so the program finds it in place from its first
  // instruction.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // The child leaves by _exit so that it runs none of the test process's exit handlers and
    // flushes none of its copied buffers. WaitExit then reports 126 for a bad directory and 127
    // for a program that could not be executed.
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (const char* name = ::ptsname(master_)) slaveName_ = name;
}

// A child not yet reaped is killed and waited for, so that no test leaves a process or zombie
// behind.
PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

void PtySession::Send(std::string_view bytes) {
  // Taken before the first byte goes out, as the mark against which WaitInputRead tells whether
  // the program has read anything since.
  readAtSend_ = BytesRead();
  size_t done = 0;
  int64_t deadline = NowMs() + kTimeoutMs;
  while (done < bytes.size() && NowMs() < deadline) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      ReadOnce(5);  // the program may be blocked writing: read its output meanwhile
    }
  }
}

// Returns false only at the end of output; true may also mean that nothing came. The timeout
// bounds the wait for the first bytes, after which the non-blocking master is read until it is
// empty.
bool PtySession::ReadOnce(int timeoutMs) {
  if (eof_) return false;
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r <= 0) return true;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      raw_.append(buf, static_cast<size_t>(n));
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    eof_ = true;  // EIO: every slave descriptor is closed
    return false;
  }
}

bool PtySession::WaitFor(const std::function<bool()>& ready, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    if (ready()) return true;
    int64_t left = deadline - NowMs();
    // After the end of output nothing more can reach the screen, so the condition gets one last
    // check instead of the full wait.
    if (left <= 0 || eof_) return ready();
    ReadOnce(static_cast<int>(left));
  }
}

// Unlike WaitFor, this goes on after the end of output and checks again at least about every 10
// ms, which suits conditions that do not depend on the terminal, such as a file's content.
bool PtySession::PollFor(const std::function<bool()>& ready, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    if (ready()) return true;
    int64_t left = deadline - NowMs();
    if (left <= 0) return ready();
    if (eof_) {
      ::poll(nullptr, 0, static_cast<int>(left < 10 ? left : 10));
    } else {
      ReadOnce(static_cast<int>(left < 10 ? left : 10));
    }
  }
}

bool PtySession::WaitForText(int row, std::string_view text, int timeoutMs) {
  return WaitFor([&] { return RowText(row).find(text) != std::string::npos; }, timeoutMs);
}

bool PtySession::WaitForScreenText(std::string_view text, int timeoutMs) {
  return WaitFor([&] { return ScreenText().find(text) != std::string::npos; }, timeoutMs);
}

// Keeps reading for the whole time given, even through silence; only the end of output cuts it
// short.
void PtySession::Drain(int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (int64_t left = timeoutMs; left > 0 && !eof_; left = deadline - NowMs())
    ReadOnce(static_cast<int>(left));
}

int PtySession::UnreadInput() const {
  // The slave side's input queue holds what the program has not read; it is opened only for the
  // question, so that the end of output still comes when the program closes its terminal.
  int fd = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // A terminal that cannot be opened counts as having no unread input, which leaves WaitInputRead
  // to judge by the byte count.
  if (fd < 0) return 0;
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) n = 0;
  ::close(fd);
  return n;
}

int64_t PtySession::BytesRead() const {
  // The rchar line of /proc counts the bytes the process has read from anywhere, not just from the
  // terminal. With no such line the result is -1, and WaitInputRead then goes by the empty queue
  // alone.
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

bool PtySession::WaitInputRead(int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  // The bytes reach the slave's queue a little after the write to the master: an empty queue
  // means they were read only once the program has read something since they were sent.
  auto done = [&] {
    int64_t read = BytesRead();
    return UnreadInput() == 0 && (read < 0 || read > readAtSend_);
  };
  while (!done()) {
    if (NowMs() >= deadline || eof_) return done();
    ReadOnce(1);
  }
  return true;
}

std::string PtySession::CellText(int col, int row) const {
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return "";
  std::string out;
  // An empty cell becomes a space, so that text after a gap keeps its distance in RowText.
  if (cell.chars[0] == 0) return " ";
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
    AppendUtf8(out, cell.chars[i]);
  return out;
}

CellColors PtySession::Colors(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return CellColors{PaletteIndex(cell.fg, true), PaletteIndex(cell.bg, false), cell.attrs.bold != 0,
                    cell.attrs.reverse != 0};
}

std::string PtySession::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) out += CellText(c, row);
  return out;
}

std::string PtySession::ScreenText() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += RowText(r) + "\n";
  return out;
}

// The emulator is resized before the kernel is told, so the redraw that follows the program's
// SIGWINCH lands on a screen of the new size.
void PtySession::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

bool PtySession::EchoOn() const {
  termios t{};  // the master reports the terminal's modes, whoever set them
  return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

// Closing the master hangs up the program's terminal. Marking the end of output keeps ReadOnce off
// the closed descriptor, and -1 keeps the destructor from closing it twice.
void PtySession::Hangup() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  eof_ = true;
}

void PtySession::Signal(int sig) {
  // Once the child is reaped its process number may belong to another process, so nothing is sent.
  if (!exited_) ::kill(pid_, sig);
}

bool PtySession::Reap(bool wait) {
  if (exited_) return true;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (r != pid_) return false;
  exited_ = true;
  // A death by signal follows the shell's convention: SIGKILL, number 9, gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  signaled_ = WIFSIGNALED(status);
  return true;
}

int PtySession::WaitExit(int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  // The end of output comes when the program has closed the terminal, that is when it ends.
  while (!eof_ && !Reap(false)) {
    int64_t left = deadline - NowMs();
    if (left <= 0) return -1;
    // Output is read while waiting, since a program blocked on a full terminal would never end.
    // The short slices let Reap notice an exit even when the terminal stays open.
    ReadOnce(static_cast<int>(left < 20 ? left : 20));
  }
  while (!Reap(false)) {
    if (NowMs() >= deadline) return -1;
    ::poll(nullptr, 0, 2);
  }
  // Takes in what the program wrote just before it ended, so the screen and raw bytes are complete
  // for the checks that follow.
  ReadOnce(0);
  return exitCode_;
}

int PercentAfter(const PtySession& s, std::string_view text) {
  for (int r = 1; r <= s.Rows(); ++r) {
    std::string row = s.RowText(r);
    size_t at = row.find(text);
    if (at == std::string::npos) continue;
    size_t pct = row.find('%', at);
    if (pct == std::string::npos) return -1;
    size_t b = pct;
    while (b > at && row[b - 1] >= '0' && row[b - 1] <= '9') --b;
    // Walks back from the percent sign over the digits: in "Done 45%" it stops at the 4 and gives
    // 45. Without digits, or without the text on any row, the result is -1.
    return b == pct ? -1 : std::stoi(row.substr(b, pct - b));
  }
  return -1;
}

std::string CompileTerminfo(const std::string& dir, const std::string& source) {
  std::string src = dir + "/terminfo.src";
  // The temporary stream is closed at the end of this statement, so tic finds the whole source on
  // disk.
  std::ofstream(src) << source;
  if (RunVemko("/usr/bin/env", {"tic", "-x", "-o", dir, src}, dir).code != 0)
    throw std::runtime_error("tic failed: " + source);
  return "TERMINFO=" + dir;
}

// Reports the first BEL, DEL or C1 control in UTF-8 form, and an empty string when there is none.
// For "A" followed by C2 85 it gives "C1 control at 1"; escape bytes are let through.
std::string ControlCharacterIn(const std::string& raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(raw[i]);
    if (b == 0x07 || b == 0x7F) return "byte " + std::to_string(b) + " at " + std::to_string(i);
    if (b == 0xC2 && i + 1 < raw.size()) {
      uint8_t c = static_cast<uint8_t>(raw[i + 1]);
      if (c >= 0x80 && c <= 0x9F) return "C1 control at " + std::to_string(i);
    }
  }
  return "";
}

}  // namespace vemko::test
