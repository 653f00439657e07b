#include "shell/host_options.h"

#include "board/sim_options.h"

namespace vemko {

const char kHostHelpText[] =
    "Usage: vemko [HOST OPTIONS] [WORDS]\n"
    "Drives an AT89C1051/2051/4051 flash programmer on a PC printer port.\n"
    "\n"
    "Without words the full-screen face starts: a menu driven by function keys, with a hex view\n"
    "of the 4096-byte image, dialogs for the programmer's options and the programming\n"
    "sequence, and context help (F1). With words the program works through them in order:\n"
    "  *FILE      the image file to read          +FILE      the image file to write\n"
    "  -C, -M     colour or monochrome display    -?, /?, ?  the program's usage text\n"
    "  -PLETTERS  a batch sequence, run letter by letter in plain console lines:\n"
    "             L load *FILE, S save to +FILE, I identify the chip, E erase and blank check,\n"
    "             W write the image, V verify, R read the chip into the image,\n"
    "             X lock the chip as the protection setting says\n"
    "  \"+\" or any of the letters above selects the batch face; the program then ends when the\n"
    "  words are done. Example: vemko '*blinky.bin' -PLIEWV\n"
    "\n"
    "Host options:\n"
    "  --port=sim            the simulated board with a chip in its socket\n"
    "  --port=/dev/parportN  a printer port through Linux ppdev\n"
    "  --port=direct         direct I/O at the port base (x86, root or CAP_SYS_RAWIO)\n"
    "                        default: the ppdev port whose base address is the chosen port\n"
    "  --sim-chip=1051|2051|4051|none   the simulated chip (default 2051, blank)\n"
    "  --sim-state=FILE      keep the simulated chip in FILE across runs\n"
    "  --sim-fault=stuck:ADDR|slow:US|busy|noerase   make the simulated chip fail or take US\n"
    "                        microseconds (up to 2000) for each byte (repeatable)\n"
    "  --sim-log=FILE        write how the simulated board was left to FILE at the end\n"
    "  --skip-ff             W and F5 pass by the image bytes that are FF: programming\n"
    "                        cannot set bits, so they need no write cycle (recommended for\n"
    "                        Intel HEX images, whose gaps are FF)\n"
    "  --self-test           walk the board's lines one at a time, a second each, naming them,\n"
    "                        then show its status lines (no chip in the socket)\n"
    "  --self-test=vpp       the same with 12 V on RST/VPP too, after a yes\n"
    "  --trace=FILE          write every port access to FILE: time, r or w, register, value,\n"
    "                        line sequence (see the manual page)\n"
    "  --test-screen         show every character and colour attribute as this terminal\n"
    "                        draws them, and the codes of each key pressed (Esc twice leaves)\n"
    "  --help, --version\n"
    "\n"
    "A batch run stops at its first failed step.\n"
    "Exit codes: 0 done; 1 a batch step failed, the port could not be opened, a simulated\n"
    "board's file or the output could not be written, or the full-screen face found no\n"
    "terminal; 2 file not found, 3 path not found, 4 too many\n"
    "open files, 5 access denied, 100 disk read error, 101 disk write error; 64 bad host\n"
    "option; 128+N ended by signal N.\n";

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

}  // namespace

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
  bool hostDone = false;
  std::string simOption;  // the first option of the simulated board given
  for (const std::string& a : args) {
    if (hostDone || !StartsWith(a, "--")) {
      out.rest.push_back(a);
      continue;
    }
    if (a == "--") {
      hostDone = true;
      continue;
    }
    size_t eq = a.find('=');
    std::string name = a.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
    bool hasValue = eq != std::string::npos;
    if (StartsWith(name, "--sim-") && simOption.empty()) simOption = name;
    if (name == "--help" && !hasValue) {
      out.help = true;
    } else if (name == "--version" && !hasValue) {
      out.version = true;
    } else if (name == "--skip-ff" && !hasValue) {
      out.skipFf = true;
    } else if (name == "--test-screen" && !hasValue) {
      out.testScreen = true;
    } else if (name == "--port" && hasValue) {
      if (value != "sim" && value != "direct" && !StartsWith(value, "/dev/")) {
        error = "vemko: --port takes sim, direct or a device such as /dev/parport0, not '" + value +
                "'; see 'vemko --help'";
        return false;
      }
      out.port = value;
    } else if (name == "--sim-chip" && hasValue) {
      if (value != "1051" && value != "2051" && value != "4051" && value != "none") {
        error = "vemko: --sim-chip takes 1051, 2051, 4051 or none, not '" + value +
                "'; see 'vemko --help'";
        return false;
      }
      out.simChip = value;
    } else if (name == "--sim-state" && hasValue && !value.empty()) {
      out.simState = value;
    } else if (name == "--self-test" && (!hasValue || value == "vpp")) {
      out.selfTest = true;
      out.selfTestVpp = hasValue;
    } else if (name == "--trace" && hasValue && !value.empty()) {
      out.trace = value;
    } else if (name == "--sim-log" && hasValue && !value.empty()) {
      out.simLog = value;
    } else if (name == "--sim-fault" && hasValue) {
      if (SimFault fault; !ParseSimFault(value, fault)) {
        error =
            "vemko: --sim-fault takes stuck:ADDR (below 4096, decimal or 0x hexadecimal), slow:US "
            "(1 to 2000 microseconds a byte), busy or noerase, not '" +
            value + "'; see 'vemko --help'";
        return false;
      }
      out.simFaults.push_back(value);
    } else {
      error = "vemko: unknown option '" + a + "'; see 'vemko --help'";
      return false;
    }
  }
  // Whoever asks for a simulated chip must not drive a real one by mistake.
  if (!simOption.empty() && out.port != "sim") {
    error = "vemko: " + simOption + " is an option of the simulated board: add --port=sim";
    return false;
  }
  return true;
}

}  // namespace vemko
