/*
 * Keeps a simulated chip as text between runs. Saving formats the state and hands the text to the
 * platform's whole-file writer; loading reads the file whole and parses it line by line. Formatter
 * and parser share one header and one layout, so a change to either needs the other changed too.
 * Failures from the file layer are reworded here to speak of the simulated chip or log, and carry
 * the system's cause along where there is one.
 */
#include "board/sim_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "board/sim_options.h"
#include "platform/error_line.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace vemko {

namespace {

constexpr char kHeader[] = "vemko simulated chip 1";
constexpr int kBytesPerLine = 16;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes one to four digits, which keeps the value within FFFF and makes overflow impossible.
bool ParseHex(const std::string& s, unsigned& v) {
  if (s.empty() || s.size() > 4) return false;
  v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return true;
}

// A state file is a few kilobytes; past this it cannot be one.
constexpr size_t kMaxStateFile = size_t{1} << 20;

// Returns false so that a caller can fill the error and fail in one return statement.
bool SimFileFailure(Error* err, std::string line, int cause = 0) {
  err->number = 1;
  err->cause = cause;
  err->line = std::move(line);
  return false;
}

std::string SysError(const char* what, const std::string& path, int cause) {
  return std::string("vemko: cannot ") + what + " the simulated chip '" + PrintableName(path) +
         "': " + std::strerror(cause);
}

}  // namespace

std::string FormatSimState(const SimChipState& state) {
  std::string s = std::string(kHeader) + "\nchip " + SimChipName(state.chip) + "\nlocks " +
                  (state.lock1 ? "1" : "0") + " " + (state.lock2 ? "1" : "0") + "\n";
  // The size sets how many byte lines follow; a size of 0 gives a file that ends after the locks
  // line.
  uint16_t size = SimChipSize(state.chip);
  char buf[8];
  for (int a = 0; a < size; a += kBytesPerLine) {
    std::snprintf(buf, sizeof buf, "%04X:", a);
    s += buf;
    for (int i = 0; i < kBytesPerLine; ++i) {
      std::snprintf(buf, sizeof buf, " %02X", state.flash[static_cast<size_t>(a + i)]);
      s += buf;
    }
    s += '\n';
  }
  return s;
}

// Works on a local state and copies it to out only at the very end, so a damaged file changes
// nothing for the caller.
bool ParseSimState(const std::string& text, SimChipState& out, std::string& error) {
  std::istringstream in(text);
  std::string line;
  SimChipState st;
  int lineNo = 0;
  bool haveChip = false;
  // Takes lineNo by reference, so each message names the line being read at that moment. Blank
  // lines are counted too, which keeps the number equal to the one an editor shows.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // getline removes only the LF; without this a file saved with CR LF would fail at the header.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1) {
      if (line != kHeader) return fail("not a simulated chip file");
      continue;
    }
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "chip") {
      std::string type;
      words >> type;
      if (!ParseSimChip(type, st.chip)) return fail("unknown chip '" + type + "'");
      haveChip = true;
    } else if (first == "locks") {
      // A number missing from the line leaves its -1 in place, so "locks 0" is refused instead of
      // being read as two bits.
      int l1 = -1, l2 = -1;
      words >> l1 >> l2;
      if ((l1 != 0 && l1 != 1) || (l2 != 0 && l2 != 1)) return fail("locks takes two bits");
      st.lock1 = l1 == 1;
      st.lock2 = l2 == 1;
    } else if (first.size() >= 2 && first.back() == ':') {
      unsigned a = 0;
      // The chip's size bounds every address below, so the chip must be known before the first
      // byte.
      if (!haveChip) return fail("bytes before the chip line");
      if (!ParseHex(first.substr(0, first.size() - 1), a)) return fail("bad address");
      std::string b;
      // A line may hold any number of bytes, each going one address further: "0010: AA BB" puts AA
      // at 0010 and BB at 0011. An address given twice keeps the later byte.
      while (words >> b) {
        unsigned v = 0;
        // ParseHex alone would let through one, three or four digits, hence the separate length
        // test.
        if (b.size() != 2 || !ParseHex(b, v)) return fail("bad byte '" + b + "'");
        // Tested before each store, not once a line, because a line can start inside the chip and
        // run past its end.
        if (a >= SimChipSize(st.chip)) return fail("address beyond the chip");
        st.flash[a++] = static_cast<uint8_t>(v);
      }
    } else {
      return fail("cannot read '" + line + "'");
    }
  }
  // Asked before the chip test, so an empty file is called empty and not merely short of a chip
  // line.
  if (lineNo == 0) return fail("empty file");
  if (!haveChip) return fail("no chip line");
  out = st;
  return true;
}

bool LoadSimState(const std::string& path, SimChipState& out, bool& found, Error* error) {
  // Cleared first and set only after a successful parse, so found is false on every other way out.
  found = false;
  std::string text;
  bool missing = false;
  Error err;
  if (!ReadWholeFile(path, kMaxStateFile, &text, &missing, &err)) {
    // Only a file that is not there is a chip not kept yet; any other failure is said.
    if (missing) return true;
    return SimFileFailure(error, SysError("read", path, err.cause));
  }
  std::string why;
  if (!ParseSimState(text, out, why))
    return SimFileFailure(error, "vemko: the simulated chip file '" + PrintableName(path) +
                                     "' is damaged (" + why + "); mend or remove it");
  found = true;
  return true;
}

bool SaveSimState(const std::string& path, const SimChipState& state, Error* error) {
  return SaveSimText(path, FormatSimState(state), "chip", error);
}

bool SaveSimText(const std::string& path, const std::string& text, const char* what, Error* error) {
  // As an image is saved: links followed, a device or a pipe refused, no fixed temporary name a
  // planted link could redirect, every write checked.
  Error err;
  if (WriteWholeFile(path, text, &err)) return true;
  std::string why = err.line;
  const std::string prefix = "vemko: ";
  // The message from the file layer may bring its own "vemko: "; it is cut off so that the joined
  // line carries the prefix once.
  if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
  return SimFileFailure(error, prefix + "cannot save the simulated " + what + ": " + why,
                        err.cause);
}

}  // namespace vemko
