// Options for the host system, given GNU-style and taken out of the command line before the
// program's own words are walked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/serial_number.h"
#include "platform/error_line.h"

namespace vemko {

struct HostOptions {
  // "" (find the ppdev device at the port base), "sim", "direct" or a device path.
  std::string port;
  std::string simChip = "2051";
  bool simChipGiven = false;
  std::string simState;
  std::vector<std::string> simTray;  // the entries of --sim-tray, as given
  std::string simLog;                // written by the simulated board whenever the port is let go
  std::vector<std::string> simFaults;
  bool skipFf = false;                    // W and F5 pass by image bytes that are FF
  bool eraseAuto = false;                 // the batch face's E passes by a chip that reads blank
  bool update = false;                    // ... and its E and W by a chip that holds the image
  bool quiet = false;                     // the batch face's information lines on stderr left out
  ColorChoice color = ColorChoice::Auto;  // of stderr's lines (a chip's result)
  bool bell = false;                      // the terminal's bell at a chip that failed
  bool expectCrc32Given = false;
  uint32_t expectCrc32 = 0;   // L fails on an image whose CRC-32 is another
  bool saveIntelHex = false;  // S and F2 write Intel HEX instead of raw bytes
  int fill = -1;              // an accepted load first sets the whole image to this byte
  int loadFormat = 0;         // how loads read files: 0 auto, 1 raw, 2 ihex
  std::string trace;          // every port access written to this file
  bool selfTest = false;      // the wiring self-test instead of the words
  bool selfTestVpp = false;   // ... with 12 V on RST/VPP, after a yes
  // For this run only, in place of the settings file's: -1 / 0 when not given.
  int lock = -1;  // ProtectionMode: 0 none, 1 write, 2 read/write
  int size = 0;   // McuSize until an identification sets it
  // Production runs: chip after chip (repeatCount 0: until the answer q or the end of input), a
  // line per chip in the log, serial numbers from serialFile.
  bool repeat = false;
  int repeatCount = 0;
  std::string log;
  std::string station;  // the log's name of this bench, "" for the host name and the port
  bool serial = false;
  SerialPlace serialPlace;
  std::string serialFile;
  uint64_t serialStep = 1;
  bool serialStepGiven = false;
  bool help = false;
  bool version = false;
  bool testScreen = false;        // hidden: shows every character and attribute, echoes keys
  std::vector<std::string> rest;  // the program's own words, in order
  // Whole lines for stderr about options that were taken but look like a mistake (an option
  // given twice whose last value is taken).
  std::vector<std::string> warnings;
};

// Parses argv[1..]; on a bad option returns false with error set to a one-line message.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);

// Every file a host option names, made a path from the root against the current directory: done
// once at the start, so that the file stays the one named when the file dialog moves elsewhere.
void ResolveFileOptions(HostOptions& options);

extern const char kHostHelpText[];
// What --version prints: the version, then the copyright and the licence, as GNU programs do.
extern const char kVersionText[];

}  // namespace vemko
