// Runs a program in a pseudo-terminal and reads its screen through libvterm: characters and
// colours per cell, the raw bytes it wrote, its exit code. Every wait is on a condition with a
// bound, never a fixed sleep.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"

struct VTerm;
struct VTermScreen;

namespace vemko::test {

// How a cell is drawn: palette indices (0-7 the ANSI colours, 8-15 their bright forms) or -1
// for the terminal's default colour, and the bold and reverse renditions.
struct CellColors {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const CellColors&) const = default;
};
std::string ToString(const CellColors& c);

// E.g. PtyOptions().Size(70, 20).Term("xterm").Env("TERMINFO=/tmp/x").
struct PtyOptions {
  PtyOptions& Size(int c, int r) {
    cols = c;
    rows = r;
    return *this;
  }
  PtyOptions& Term(const std::string& t) {
    term = t;
    return *this;
  }
  PtyOptions& Locale(const std::string& l) {
    locale = l;
    return *this;
  }
  PtyOptions& Env(const std::string& entry) {
    env.push_back(entry);
    return *this;
  }
  int cols = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";  // LC_ALL of the program
  std::vector<std::string> env;    // further "NAME=value" entries
};

class PtySession {
 public:
  static constexpr int kTimeoutMs = 10000;

  // Starts exe with args in cwd, on a terminal of options.cols x options.rows.
  PtySession(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
             const PtyOptions& options = {});
  // Starts the copy of vemko in dir, in dir.
  PtySession(const ProgramDir& dir, const std::vector<std::string>& args,
             const PtyOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Bytes as the keyboard would send them.
  void Send(std::string_view bytes);

  // Reads the program's output until ready() holds or timeoutMs pass; returns ready(). At the
  // end of the output it returns at once.
  bool WaitFor(const std::function<bool()>& ready, int timeoutMs = kTimeoutMs);
  // The 1-based row contains text (UTF-8).
  bool WaitForText(int row, std::string_view text, int timeoutMs = kTimeoutMs);
  // Some row contains text.
  bool WaitForScreenText(std::string_view text, int timeoutMs = kTimeoutMs);
  // The same for a condition that nothing on the screen announces (a file, /proc), also after
  // the program has ended (what its guardian writes): looked at every 10 ms, the output read
  // meanwhile.
  bool PollFor(const std::function<bool()>& ready, int timeoutMs = kTimeoutMs);
  // Reads whatever arrives within timeoutMs (for checks that something did not happen).
  void Drain(int timeoutMs);
  // Waits until the program has read every byte sent (from then on, what it does with them
  // depends only on its state when it read them).
  bool WaitInputRead(int timeoutMs = kTimeoutMs);
  // Bytes sent that the program has not read yet.
  int UnreadInput() const;

  // Screen contents, 1-based. A row is the full terminal width, an empty cell a blank.
  std::string RowText(int row) const;
  std::string CellText(int col, int row) const;
  CellColors Colors(int col, int row) const;
  // Every row, one per line: for failure messages.
  std::string ScreenText() const;
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  bool CursorVisible() const { return cursorVisible_; }
  int CursorCol() const { return cursorCol_ + 1; }
  int CursorRow() const { return cursorRow_ + 1; }
  bool AltScreen() const { return altScreen_; }
  // The terminal echoes typed keys (as it does until a program turns echo off, and after it
  // gives the terminal back).
  bool EchoOn() const;

  // Everything the program wrote to the terminal so far; RawSince(mark) from a RawSize() mark.
  const std::string& RawBytes() const { return raw_; }
  size_t RawSize() const { return raw_.size(); }
  std::string RawSince(size_t mark) const { return raw_.substr(mark); }

  // Changes the terminal's size (the program receives SIGWINCH).
  void Resize(int cols, int rows);
  void Signal(int sig);
  // Closes the terminal as a window that is shut does: the program gets SIGHUP and a terminal that
  // is gone. Nothing can be read or sent afterwards.
  void Hangup();

  // Waits for the program to end: its exit code, 128 + signal, or -1 when it did not end.
  int WaitExit(int timeoutMs = kTimeoutMs);
  bool Exited() const { return exited_; }
  // Ended by a signal (the exit code is then 128 + it), not by exit().
  bool Signaled() const { return signaled_; }
  pid_t Pid() const { return pid_; }

 private:
  void Start(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
             const PtyOptions& options);
  // One poll of at most timeoutMs; false at the end of output.
  bool ReadOnce(int timeoutMs);
  // Bytes the program has read through system calls so far (-1: not to be known).
  int64_t BytesRead() const;
  bool Reap(bool wait);
  friend struct PtyCallbacks;

  int master_ = -1;
  std::string slaveName_;
  int64_t readAtSend_ = -1;
  pid_t pid_ = -1;
  bool eof_ = false;
  bool exited_ = false;
  int exitCode_ = -1;
  bool signaled_ = false;
  int cols_ = 80;
  int rows_ = 25;
  std::string raw_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int cursorCol_ = 0;
  int cursorRow_ = 0;
};

// Compiles a terminfo description into dir (for descriptions the system lacks, such as a
// 16-colour xterm); returns the TERMINFO=dir entry to pass in PtyOptions::env.
std::string CompileTerminfo(const std::string& dir, const std::string& source);

// The percentage that ends the part of a row after text (e.g. "Programming MCU ****  37%"), the
// first row holding text counting, or -1.
int PercentAfter(const PtySession& s, std::string_view text);

// The first control character in what a program wrote that is not part of a terminal control
// sequence the terminal library writes (ESC sequences, CR, LF, BS, SI/SO): BEL, DEL or a C1
// control in UTF-8. Empty when there is none.
std::string ControlCharacterIn(const std::string& raw);

}  // namespace vemko::test
