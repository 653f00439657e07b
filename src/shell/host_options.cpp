/*
 * Sorts a command line into host options, which begin with --, and the other words, which go
 * unchanged into rest. ParseHostOptions goes through the arguments once: it finds an option's row
 * in kHostOptions, gets its value in the way the row's Value kind allows, and has the row's apply
 * function check the value and store it in HostOptions. The first refusal puts a line into error
 * and ends the parse, while an option repeated with another value only adds a warning. Rules that
 * join several options are checked after the loop, because options may come in any order.
 * ResolveFileOptions is a separate step on the filled options.
 */
#include "shell/host_options.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>

#include "board/sim_options.h"
#include "board/sim_tray.h"
#include "platform/dirs.h"
#include "platform/error_line.h"
#include "platform/numbers.h"

namespace vemko {

// Written by hand, not built from kHostOptions: a new option, or a changed limit such as the 2000
// microseconds of --sim-fault or the 1 to 8 bytes of --serial, has to be changed here as well as
// where it is checked.
const char kHostHelpText[] =
    "Usage: vemko [HOST OPTIONS] [WORDS]\n"
    "Drives an AT89C1051/2051/4051 flash programmer on a PC printer port.\n"
    "\n"
    "Without words the full-screen face starts: a menu driven by function keys,\n"
    "with a hex view of the image up to the chip size, dialogs for the programmer's\n"
    "options and the programming sequence, and context help (F1). With words the\n"
    "program works through them in order:\n"
    "  *FILE      the image file to read       +FILE  the image file to write\n"
    "  -C, -M     colour or monochrome display\n"
    "  -?, -h     the program's usage text (also /? and ?)\n"
    "  -PLETTERS  a batch sequence, run letter by letter in plain console lines:\n"
    "             L load *FILE, S save to +FILE, I identify the chip,\n"
    "             E erase and blank check, W write the image, V verify,\n"
    "             R read the chip into the image,\n"
    "             X lock the chip as the protection setting says,\n"
    "             B check that the chip is blank, without erasing it\n"
    "  A FILE that begins with / is only a name; one that begins with - is read\n"
    "  on as a word too: '*-PI' names -PI and identifies the chip, with a warning\n"
    "  (so does '*+x', which also names x as the file to write)\n"
    "  \"+\" or any of the letters above selects the batch face; the program then\n"
    "  ends when the words are done. Example: vemko '*blinky.bin' -PLIEWV\n"
    "\n"
    "Host options:\n"
    "  (a value after '=', as --trace=FILE; an option that needs a value also\n"
    "  takes the next word, unless that begins with -, *, +, / or ?; given twice,\n"
    "  the last value is taken, with a warning)\n"
    "  --port=sim            the simulated board with a chip in its socket\n"
    "  --port=/dev/parportN  a printer port through Linux ppdev\n"
    "  --port=direct         direct I/O at the port base (x86, needs CAP_SYS_RAWIO)\n"
    "                        default: the ppdev port at the chosen port base\n"
    "  --sim-chip=1051|2051|4051|none   the simulated chip (default 2051, blank)\n"
    "  --sim-state=FILE      keep the simulated chip in FILE across runs\n"
    "  --sim-tray=ENTRY,...  with --repeat, each chip is the next entry: a state\n"
    "                        file (written back as the chip leaves), or a fresh\n"
    "                        :blank:TYPE, :locked-write:TYPE, :locked-rw:TYPE or\n"
    "                        :none (an empty socket); the run ends when it is empty\n"
    "  --sim-tray=DIR        the same with DIR's state files in name order\n"
    "  --sim-fault=stuck:ADDR|slow:US|busy|noerase\n"
    "                        make the simulated chip fail, or take US microseconds\n"
    "                        (up to 2000) for each byte (may be given again)\n"
    "  --sim-log=FILE        write how the simulated board was left to FILE at\n"
    "                        the end\n"
    "  --skip-ff             W and F5 pass by the image bytes that are FF:\n"
    "                        programming cannot set bits, so they need no write\n"
    "                        cycle (recommended for Intel HEX images, whose gaps\n"
    "                        are FF)\n"
    "  --erase=auto          E reads the chip first and passes by the erase of a\n"
    "                        chip that reads blank (the blank check's line stays,\n"
    "                        the erase's goes)\n"
    "  --erase=always        E always erases (the default)\n"
    "  --update              E and its W do nothing to a chip that already holds\n"
    "                        the image\n"
    "                        Both act only in the batch face, on the letters E, W, V\n"
    "                        in a row after an I (the lock bits cannot be read: the\n"
    "                        V catches a chip that took nothing, which is then\n"
    "                        erased and programmed again); other words are\n"
    "                        refused. F4 and F5 of the full-screen face are\n"
    "                        unchanged\n"
    "  --lock=none|write|rw  the protection X, F9 and F5's lock stage write, for\n"
    "                        this run only (the settings file is not changed)\n"
    "  --size=1024|2048|4096 the chip size until an I sets it, for this run only\n"
    "  --repeat[=N]          batch face: after each chip, ask for the next one on\n"
    "                        standard input (Enter: go on; q, quit or the end of\n"
    "                        input: stop); N ends after N chips. An I must come\n"
    "                        before E, W and X (-PLIEWV): a chip not of the first\n"
    "                        chip's type fails there, before 12 V reaches it\n"
    "  --log=FILE            append a JSON line for every chip (each batch run or\n"
    "                        chip of --repeat, each F5) to FILE; FILE may be shared\n"
    "  --station=NAME        the log's station for this run's chips (default the\n"
    "                        host name and the port, or the simulated chip's file\n"
    "                        or tray entry)\n"
    "  --serial=ADDR,LEN[,FORMAT]   write a serial number into the image at ADDR\n"
    "                        (LEN 1 to 8 bytes; FORMAT le, be, bcd or ascii) before\n"
    "                        the first E, W or X, after an L\n"
    "  --serial-file=FILE    the next serial number, decimal text; FILE.lock beside\n"
    "                        it lets several programs share it\n"
    "  --serial-step=K       advance the number by K (default 1)\n"
    "  --color=auto|always|never\n"
    "                        colour each chip's result line on stderr, green passed,\n"
    "                        red failed (auto: when stderr is a terminal, NO_COLOR\n"
    "                        is unset or empty and TERM is not dumb)\n"
    "  --bell                ring the terminal's bell when a chip fails\n"
    "  --quiet               leave out the batch face's information lines on stderr\n"
    "                        (identify, image, chip, settings); warnings and errors\n"
    "                        stay\n"
    "  --expect-crc32=HEX    L fails when the image's CRC-32 is not HEX, so that a\n"
    "                        wrong file stops the run (an L must come before E, W\n"
    "                        and X)\n"
    "  --save-format=raw|ihex\n"
    "                        S and F2 write raw bytes (the default) or Intel HEX\n"
    "  --load-format=auto|raw|ihex\n"
    "                        how L, F3 and the main screen read a file: auto (the\n"
    "                        default) reads a .hex or .ihx name as Intel HEX,\n"
    "                        refuses other text under it and loads binary bytes\n"
    "                        raw with a warning; raw or ihex reads every file so,\n"
    "                        whatever its name\n"
    "  --fill=00|ff          an accepted load first sets the whole image to 00 or\n"
    "                        FF, so that nothing an earlier load or read left\n"
    "                        stays past the file's end (for this run only)\n"
    "  --self-test           walk the board's lines one at a time, a second each,\n"
    "                        naming them, then show its status lines (no chip in\n"
    "                        the socket)\n"
    "  --self-test=vpp       the same with 12 V on RST/VPP too, after a yes\n"
    "  --trace=FILE          write every port access to FILE: time, r or w,\n"
    "                        register, value, line sequence (see the manual page)\n"
    "  --test-screen         show every character and colour attribute as this\n"
    "                        terminal draws them, and the codes of each key\n"
    "                        pressed (Esc twice leaves)\n"
    "  --help, --version\n"
    "\n"
    "A batch run stops at its first failed step; with --repeat the next chip\n"
    "  follows, and a failure that is not the chip's (the port, the image file,\n"
    "  the log, the serial file) ends the run.\n"
    "Exit codes: 0 done (every chip passed); 1 a batch step or chip failed, the\n"
    "  port or the log could not be opened, a serial number could not be given,\n"
    "  a simulated board's file or the output could not be written, or the\n"
    "  full-screen face found no terminal; 2 file not found, 3 path not found,\n"
    "  4 too many open files, 5 access denied, 100 disk read error,\n"
    "  101 disk write error; 64 bad host option, or words --erase=auto,\n"
    "  --update, --repeat or --serial cannot act on safely, or one file named\n"
    "  for two of the run's files; 128+N ended by signal N.\n";

// VEMKO_VERSION and VEMKO_LICENSE have to be string literals, since they become part of this text
// by standing next to the other literals.
const char kVersionText[] =
    "vemko " VEMKO_VERSION
    "\n"
    "Copyright (C) 2026 the Vemko developers.\n"
    "License " VEMKO_LICENSE
    ": GNU GPL version 2 or, at your option, any later version.\n"
    "This is free software: you may change it and pass it on. There is NO WARRANTY, to the\n"
    "extent the law allows.\n";

namespace {

// rfind with position 0 can match only at the start, so a long argument is not searched further
// on.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// PrintableName is applied to the text before the quotes go round it, as the text comes straight
// from the command line and ends up in a message on the terminal.
std::string Quoted(const std::string& text) {
  return std::string("'").append(PrintableName(text)).append("'");
}

// Ends the messages about a single option's name or value; the messages about options that do not
// go together do without it.
const char kSeeHelp[] = "; see 'vemko --help'";

// An option's value refused: what it takes, and what it was given.
bool Refuse(std::string& error, const char* name, const char* takes, const std::string& value) {
  // With name --erase, takes "auto or always" and value never, the line reads: vemko: --erase
  // takes auto or always, not 'never'; see 'vemko --help'.
  error = std::string("vemko: ") + name + " takes " + takes + ", not " + Quoted(value) + kSeeHelp;
  // The result is false in every case, so that an apply function can end with "return Refuse(...)"
  // or put it after || as what happens when its check fails.
  return false;
}

// How an option takes its value.
enum class Value {
  None,      // --name alone
  Required,  // --name=VALUE or --name VALUE
  WithEq,    // --name, or --name=VALUE: a value only after '=', so the next word stays a word
};

// Applies an option; value is null when none was given (only for None and WithEq options).
using Apply = bool (*)(const std::string* value, HostOptions& out, std::string& error);

// What an option given a second time does.
enum class Again {
  Overrides,  // the last value is taken, with a warning that names both when they differ (an
              // option without a value is only given once more, so it is not warned of)
  Adds,       // each value adds to those before it
};

// A row of kHostOptions. The name is the full option with its two dashes and without '='; again
// needs to be given only by a row whose values add up, as --sim-fault does.
struct HostOption {
  const char* name;
  Value value;
  // A plain function pointer, so the lambdas in the table cannot capture anything: what they need
  // comes in through the value, out and error.
  Apply apply;
  Again again = Again::Overrides;
};

// A whole number from 1 to max, decimal, in 19 characters at most.
bool CountFrom(const std::string& value, uint64_t max, uint64_t& n) {
  // Nineteen digits always fit in 64 bits: the largest such number, 9999999999999999999, is below
  // 2^64, which has 20 digits. The limit of 19 thus keeps the number from overflowing before it is
  // compared with max.
  const std::optional<uint64_t> read = WholeNumberOfAtMost<uint64_t>(value, 19);
  // A refused value leaves n as it was. Zero is refused here, which lets --repeat use 0 for "no
  // number given".
  if (!read || *read < 1 || *read > max) return false;
  n = *read;
  return true;
}

// The place of value among the words an option takes, into choice; false for any other value.
bool OneOf(const std::string& value, std::initializer_list<const char*> words, int& choice) {
  // The result is a position, so the order of the words is part of the meaning: with none, write,
  // rw the word rw gives 2. Putting a new word in the middle would renumber those after it.
  int i = 0;
  for (const char* w : words) {
    if (value == w) return (choice = i), true;
    ++i;
  }
  // choice has not been written, so the option keeps the value it had before.
  return false;
}

bool FileName(const std::string& value, std::string& into) {
  // The name is stored even when it is empty; the callers then refuse it, which ends the parse.
  // That way an empty string in a file option can go on meaning that the option was not given.
  into = value;
  return !value.empty();
}

// 1 to 8 hexadecimal digits, with or without 0x, as crc32(1), gzip's trailer or a build log
// write them.
bool ParseCrc32(const std::string& value, uint32_t& crc) {
  std::string_view digits = value;
  // The prefix goes before the digits are counted, so 0x38A8BEBB still passes as eight digits.
  if (StartsWith(value, "0x") || StartsWith(value, "0X")) digits.remove_prefix(2);
  const std::optional<uint32_t> read = WholeNumberOfAtMost<uint32_t>(digits, 8, 16);
  if (!read) return false;
  // Written only after a successful read; a refused text leaves the caller's number alone.
  crc = *read;
  return true;
}

// One row an option: its name, how it takes a value, and what it does with one. A Required
// option's apply is called with a value, maybe empty (it refuses what it cannot use).
const HostOption kHostOptions[] = {
    {"--help", Value::None,
     [](const std::string*, HostOptions& out, std::string&) { return out.help = true; }},
    {"--version", Value::None,
     [](const std::string*, HostOptions& out, std::string&) { return out.version = true; }},
    {"--skip-ff", Value::None,
     [](const std::string*, HostOptions& out, std::string&) { return out.skipFf = true; }},
    {"--update", Value::None,
     [](const std::string*, HostOptions& out, std::string&) { return out.update = true; }},
    {"--erase", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       if (*v != "auto" && *v != "always") return Refuse(error, "--erase", "auto or always", *v);
       // Assigned both ways, not just set, so that a later --erase=always takes back an earlier
       // --erase=auto.
       out.eraseAuto = *v == "auto";
       return true;
     }},
    {"--test-screen", Value::None,
     [](const std::string*, HostOptions& out, std::string&) { return out.testScreen = true; }},
    {"--port", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // Only the form of the value is checked here: sim and direct have to match exactly, while a
       // device needs no more than to begin with /dev/. Whether it exists or can be opened does
       // not matter to the parse.
       if (*v != "sim" && *v != "direct" && !StartsWith(*v, "/dev/"))
         return Refuse(error, "--port", "sim, direct or a device such as /dev/parport0", *v);
       out.port = *v;
       return true;
     }},
    {"--sim-chip", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       if (*v != "1051" && *v != "2051" && *v != "4051" && *v != "none")
         return Refuse(error, "--sim-chip", "1051, 2051, 4051 or none", *v);
       out.simChip = *v;
       // Noted apart from the chip itself, because --sim-chip=2051 names the default chip and
       // could not be told from no option at all. The check of --sim-tray after the loop needs to
       // know the difference.
       return out.simChipGiven = true;
     }},
    {"--sim-state", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       return FileName(*v, out.simState) || Refuse(error, "--sim-state", "a file name", *v);
     }},
    {"--sim-tray", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // The message is put together here and not by Refuse, as it also has to say which part of
       // the list was wrong.
       std::string why;
       if (SplitSimTray(*v, out.simTray, why)) return true;
       error = "vemko: --sim-tray: " + why + " in " + Quoted(*v) +
               "; it takes state files or fresh chips separated by commas, or a directory" +
               kSeeHelp;
       return false;
     }},
    {"--sim-log", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       return FileName(*v, out.simLog) || Refuse(error, "--sim-log", "a file name", *v);
     }},
    {"--sim-fault", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // The parse serves as a check only: fault goes away with the if statement, and the text
       // itself is what gets stored.
       if (SimFault fault; !ParseSimFault(*v, fault))
         return Refuse(error, "--sim-fault",
                       "stuck:ADDR (below 4096, decimal or 0x hexadecimal), slow:US (1 to 2000 "
                       "microseconds a byte), busy or noerase",
                       *v);
       // Appended, so --sim-fault=busy --sim-fault=slow:50 keeps both. The row is marked Adds for
       // this reason, and the parser then gives no warning that only the last is taken.
       out.simFaults.push_back(*v);
       return true;
     },
     Again::Adds},
    {"--self-test", Value::WithEq,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // v is null for a bare --self-test. With "--self-test=" it points to an empty string, which
       // is refused like any other value that is not vpp.
       if (v && *v != "vpp") return Refuse(error, "--self-test", "only =vpp", *v);
       out.selfTest = true;
       // Set on each use, so a bare --self-test after --self-test=vpp turns the 12 V part off
       // again, in keeping with the rule that the last value is taken.
       out.selfTestVpp = v != nullptr;
       return true;
     }},
    {"--quiet", Value::None,
     [](const std::string*, HostOptions& out, std::string&) { return out.quiet = true; }},
    {"--color", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       const std::pair<const char*, ColorChoice> choices[] = {{"auto", ColorChoice::Auto},
                                                              {"always", ColorChoice::Always},
                                                              {"never", ColorChoice::Never}};
       for (const auto& [word, choice] : choices)
         if (*v == word) return (out.color = choice), true;
       return Refuse(error, "--color", "auto, always or never", *v);
     }},
    {"--bell", Value::None,
     [](const std::string*, HostOptions& out, std::string&) { return out.bell = true; }},
    {"--expect-crc32", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // The flag is kept beside the number because 0 is a possible CRC-32 too and cannot stand
       // for "not given".
       out.expectCrc32Given = ParseCrc32(*v, out.expectCrc32);
       return out.expectCrc32Given ||
              Refuse(error, "--expect-crc32", "a CRC-32 in hexadecimal, such as 38A8BEBB", *v);
     }},
    {"--save-format", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       if (*v != "raw" && *v != "ihex") return Refuse(error, "--save-format", "raw or ihex", *v);
       out.saveIntelHex = *v == "ihex";
       return true;
     }},
    {"--load-format", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // Stores the place in the list: auto is 0, raw 1, ihex 2.
       return OneOf(*v, {"auto", "raw", "ihex"}, out.loadFormat) ||
              Refuse(error, "--load-format", "auto, raw or ihex", *v);
     }},
    {"--fill", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       if (*v == "00") return (out.fill = 0x00), true;
       // All small or all capital letters are taken; a mixed Ff is refused.
       if (*v == "ff" || *v == "FF") return (out.fill = 0xFF), true;
       return Refuse(error, "--fill", "00 or ff", *v);
     }},
    {"--trace", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       return FileName(*v, out.trace) || Refuse(error, "--trace", "a file name", *v);
     }},
    {"--lock", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // Stores none as 0, write as 1 and rw as 2. RunPolicy describes its lock as a
       // ProtectionMode with -1 for the settings' own, so these places have to agree with that
       // type's numbers.
       return OneOf(*v, {"none", "write", "rw"}, out.lock) ||
              Refuse(error, "--lock", "none, write or rw", *v);
     }},
    {"--size", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       if (*v != "1024" && *v != "2048" && *v != "4096")
         return Refuse(error, "--size", "1024, 2048 or 4096", *v);
       // The value is one of the three words checked above, so the number is 1024, 2048 or 4096;
       // the 0 is only there because WholeNumber returns an optional.
       out.size = WholeNumber<int>(*v).value_or(0);
       return true;
     }},
    {"--repeat", Value::WithEq,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // Stays 0 when --repeat has no number, which in RunPolicy means going on until the answer q
       // or the end of input.
       uint64_t n = 0;
       // --repeat=0 is refused, as CountFrom starts at 1. In "--repeat 5" the 5 is not seen here:
       // the option takes a value only after '=', and the 5 goes to rest as a word.
       if (v && !CountFrom(*v, 1000000, n))
         return Refuse(error, "--repeat", "a number of chips from 1 to 1000000", *v);
       out.repeat = true;
       // The cast loses nothing, since n is at most 1000000.
       out.repeatCount = static_cast<int>(n);
       return true;
     }},
    {"--log", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       return FileName(*v, out.log) || Refuse(error, "--log", "a file name", *v);
     }},
    {"--station", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       return FileName(*v, out.station) || Refuse(error, "--station", "a name", *v);
     }},
    {"--serial", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       std::string why;
       // The string built for takes is a temporary, but it lives until the whole return expression
       // is done, so its c_str() stays valid while Refuse copies it into error.
       if (!ParseSerialPlace(*v, out.serialPlace, why))
         return Refuse(error, "--serial", ("ADDR,LEN[,FORMAT]: " + why).c_str(), *v);
       return out.serial = true;
     }},
    {"--serial-file", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       return FileName(*v, out.serialFile) || Refuse(error, "--serial-file", "a file name", *v);
     }},
    {"--serial-step", Value::Required,
     [](const std::string* v, HostOptions& out, std::string& error) {
       // Half the 64-bit range is 9223372036854775807, which has 19 digits and so can still be
       // typed within CountFrom's limit.
       if (!CountFrom(*v, UINT64_MAX / 2, out.serialStep))
         return Refuse(error, "--serial-step", "a step of 1 or more", *v);
       // The step alone cannot show that the option was given, since --serial-step=1 equals the
       // default. The flag lets the parser refuse a step without --serial.
       return out.serialStepGiven = true;
     }},
};

// Takes the name without '=' and value, and compares it whole: a shortened --vers finds nothing.
// The pointer is to a row of the static table, so it stays valid; null means an unknown option.
const HostOption* FindHostOption(const std::string& name) {
  for (const HostOption& option : kHostOptions)
    if (name == option.name) return &option;
  return nullptr;
}

// A word the program walks, which a value given with a space must not swallow.
bool LooksLikeAWord(const std::string& next) {
  // An empty argument is no word, so in --log "" it is taken as the value and then refused as a
  // file name.
  return !next.empty() && std::strchr("-*+/?", next[0]) != nullptr;
}

}  // namespace

// Fills out as it goes and returns false at the first problem, with the reason in error; out then
// holds whatever came before, so it is of use only after true. args must not start with the
// program's name, which would land in rest as a word.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
  bool hostDone = false;
  std::string simOption;                       // the first option of the simulated board given
  std::map<std::string, std::string> givenAs;  // each option with a value, as last given
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Words with a single dash, such as -PLIEWV, and names such as *blinky.bin go to rest in the
    // order given.
    if (hostDone || !StartsWith(a, "--")) {
      out.rest.push_back(a);
      continue;
    }
    // The first -- is dropped, and what follows goes to rest even if it begins with --, a second
    // -- included.
    if (a == "--") {
      hostDone = true;
      continue;
    }
    // The first '=' divides name and value, so --log=a=b names the file a=b. Without one, eq is
    // npos and the substr below takes the whole argument as the name.
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const HostOption* option = FindHostOption(name);
    if (!option) {
      error = "vemko: unknown option " + Quoted(a) + kSeeHelp;
      return false;
    }
    std::string value;
    const bool hasValue = eq != std::string::npos;
    if (hasValue) value = a.substr(eq + 1);
    // Even an empty value counts: --quiet= is refused.
    if (hasValue && option->value == Value::None) {
      error = "vemko: " + name + " takes no value, not " + Quoted(value) + kSeeHelp;
      return false;
    }
    if (!hasValue && option->value == Value::Required) {
      if (i + 1 == args.size()) {
        error = "vemko: " + name + " needs a value: " + name + "=VALUE or " + name + " VALUE" +
                kSeeHelp;
        return false;
      }
      // This also stops "--port /dev/parport0", because / begins a word; such a value has to be
      // written --port=/dev/parport0, as the message says.
      if (LooksLikeAWord(args[i + 1])) {
        error = "vemko: " + name + " needs a value; " + Quoted(args[i + 1]) +
                " is a word of its own (write " + name + "=" + PrintableName(args[i + 1]) +
                " if it is the value)" + kSeeHelp;
        return false;
      }
      // Moves i on past the value, so that the loop does not meet it again as a word.
      value = args[++i];
    }
    // Only noted here: --port=sim may still follow, so the check waits until after the loop. The
    // first such option is the one the message will name.
    if (StartsWith(name, "--sim-") && simOption.empty()) simOption = name;
    // True also for a value taken from the next argument, where hasValue is false. A WithEq option
    // without '=' gets null instead, which its apply function tells apart from an empty value.
    const bool given = hasValue || option->value == Value::Required;
    // --help and --version just set a flag in this call, so a bad option after them still makes
    // the parse fail.
    if (!option->apply(given ? &value : nullptr, out, error)) return false;
    if (option->again == Again::Overrides && option->value != Value::None) {
      // Written with '=' however the value was given, so "--log a" and "--log=a" count as the same
      // and bring no warning.
      const std::string form = given ? name + "=" + value : name;
      // emplace leaves an existing entry alone: first is false for a repeated option, and before
      // still holds the form given last time. --size=1024 --size=2048 warns, --size=2048 twice
      // does not.
      auto [before, first] = givenAs.emplace(name, form);
      if (!first && before->second != form)
        out.warnings.push_back("vemko: warning: " + Quoted(form) + " follows " +
                               Quoted(before->second) + ": only the last is taken");
      // Keeps the newest form, so a third value is compared with the second and not with the
      // first.
      before->second = form;
    }
  }
  // Both sides are bool, so != is true when exactly one of the two options was given. Both
  // together or neither pass.
  if (out.serial != !out.serialFile.empty()) {
    error = out.serial ? "vemko: --serial needs --serial-file=FILE, the file of the next number"
                       : "vemko: --serial-file needs --serial=ADDR,LEN[,FORMAT], where the number "
                         "goes";
    return false;
  }
  if (out.serialStepGiven && !out.serial) {
    error = "vemko: --serial-step needs --serial and --serial-file";
    return false;
  }
  // Whoever asks for a simulated chip must not drive a real one by mistake.
  if (!simOption.empty() && out.port != "sim") {
    error = "vemko: " + simOption + " is an option of the simulated board: add --port=sim";
    return false;
  }
  // simTray has entries only after a --sim-tray. Its entries say which chip comes next and where
  // it is kept, so an option that also says either is refused; if both were given, --sim-state is
  // the one named.
  if (!out.simTray.empty()) {
    const char* with = !out.simState.empty() ? "--sim-state"
                       : out.simChipGiven    ? "--sim-chip"
                                             : nullptr;
    if (with) {
      error = std::string("vemko: --sim-tray and ") + with +
              ": the tray gives every chip and where it is kept; leave out " + with;
      return false;
    }
    // Without --repeat there is one chip and no next one for the tray to supply.
    if (!out.repeat) {
      error =
          "vemko: --sim-tray gives the chips of a --repeat run, one after another: add --repeat";
      return false;
    }
  }
  return true;
}

// Call it after ParseHostOptions has filled the paths. Absolute names go on meaning the same files
// if the working directory changes later. The --sim-tray entries are not touched here.
void ResolveFileOptions(HostOptions& options) {
  // Options that were not given pass through as empty strings too. FileRolesRefusal takes an empty
  // path as "not given", so AbsolutePath has to leave an empty one empty. A new option that names
  // a file belongs in this list.
  for (std::string* path :
       {&options.simState, &options.simLog, &options.trace, &options.log, &options.serialFile})
    *path = AbsolutePath(*path);
}

}  // namespace vemko
