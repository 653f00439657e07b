// The program's output to the terminal, pipes and files (standard output, standard error, the
// full-screen face's drawing): one ordered queue, written by a thread of its own with plain
// blocking writes. The program itself never waits on a write while the board is powered, whatever
// the descriptor is (a terminal of any owner, a pipe, a socket, a file) and without changing the
// flags of a description other programs share; with the board down it waits until its output
// is written, giving way to a signal.
#pragma once
#include <string_view>

namespace vemko {

// Queues data for fd behind everything queued before. redraw: data draws the current row anew,
// so it replaces a redraw for fd that is still waiting at the end of the queue; other data is
// never dropped. With the board down, waits until everything is written (see DrainOutput).
void PutOutput(int fd, std::string_view data, bool redraw = false);

// Waits until everything queued is written, giving way to a signal: once one is to end the
// program, output is waited for only while it goes out, and a second of standing still ends the
// wait. False when it ended so, the rest left queued.
bool DrainOutput();

// At the very end, when the queue stands still: what waits for fd is taken out of it and written
// only if fd takes it without waiting (so that the line saying how the program ended still
// reaches a standard error that is not the stalled output).
void WriteWaitingAtOnce(int fd);

// Something queued is not written yet (the terminal or pipe has not taken it, or the writer is
// still writing it).
bool OutputPending();

// Output written to capture (a descriptor of the program's own, such as the memory file behind
// the full-screen face's standard output) is taken from it into the queue for target before
// anything else is queued and before every wait: -1 ends it.
void SetOutputCapture(int capture, int target);
// Takes what was written to the capture into the queue now (with the board down, waits as
// PutOutput does).
void TakeCapturedOutput();

// The errno of the first write that failed (a full disk, a reader that has gone, a descriptor
// closed by the caller), or 0: output lost must not end as success.
int FirstWriteError();

}  // namespace vemko
