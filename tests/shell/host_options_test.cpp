/*
 * Checks how a command line is split into host options and the words left for the program itself.
 * A test hands a list of words to ParseHostOptions, which returns true and fills a HostOptions, or
 * returns false and puts a message in the error string. Options land in fields of their own, the
 * other words in rest in the order given, and doubts that do not stop the run in warnings.
 * Refusals are run from tables of bad lines, compared by whole message, by a fragment or by the
 * return value alone. The last test needs no parser: it measures the lines of kHostHelpText.
 */
#include "shell/host_options.h"

#include <gtest/gtest.h>

namespace vemko::test {
namespace {

// Options may stand anywhere among the program's words until a bare -- ends them. The -- itself is
// dropped, and the --port=direct behind it goes to rest as a plain word, so port stays "sim".
TEST(HostOptions, TakenOutBeforeTheProgramsOwnWords) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(
      ParseHostOptions({"*a.bin", "--port=sim", "--sim-chip=4051", "-PLW", "--sim-state=chip.sim",
                        "--sim-fault=stuck:0x7FF", "--sim-fault=busy", "--sim-fault=slow:2000",
                        "--skip-ff", "--", "--port=direct", "+"},
                       o, error))
      << error;
  EXPECT_EQ(o.port, "sim");
  EXPECT_EQ(o.simChip, "4051");
  EXPECT_EQ(o.simState, "chip.sim");
  EXPECT_TRUE(o.skipFf);
  // --sim-fault adds to a list where --port replaces. The values are kept as written and in the
  // order given, so 0x7FF is still text here.
  EXPECT_EQ(o.simFaults, (std::vector<std::string>{"stuck:0x7FF", "busy", "slow:2000"}));
  EXPECT_EQ(o.rest, (std::vector<std::string>{"*a.bin", "-PLW", "--port=direct", "+"}));

  // A second object, so that nothing set by the line above can pass for a default.
  HostOptions d;
  ASSERT_TRUE(ParseHostOptions({"-PI"}, d, error));
  EXPECT_EQ(d.port, "") << "no --port: the ppdev port at the base";
  EXPECT_EQ(d.simChip, "2051");
  EXPECT_FALSE(d.skipFf);
  ASSERT_TRUE(ParseHostOptions({"--port=/dev/parport1", "--port=direct"}, d, error));
  EXPECT_EQ(d.port, "direct") << "the last one holds";
}

// The additions' options, each in both of its forms.
TEST(HostOptions, QuietExpectedCrcAndSaveFormat) {
  HostOptions o;
  std::string error;
  // Both forms are mixed: ihex must be consumed as the value of --save-format, or it would turn up
  // in rest. The CRC comes in lower case and without 0x.
  ASSERT_TRUE(ParseHostOptions(
      {"--quiet", "--expect-crc32=38a8bebb", "--save-format", "ihex", "*a.bin", "-PLW"}, o, error))
      << error;
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.expectCrc32Given);
  EXPECT_EQ(o.expectCrc32, 0x38A8BEBBu);
  EXPECT_TRUE(o.saveIntelHex);
  EXPECT_EQ(o.rest, (std::vector<std::string>{"*a.bin", "-PLW"}));

  HostOptions d;
  // The two forms change places here. The prefix and the leading zeros of 0x0000ABCD add nothing
  // to the number, which is 0xABCD.
  ASSERT_TRUE(ParseHostOptions({"--expect-crc32", "0x0000ABCD", "--save-format=raw"}, d, error));
  EXPECT_EQ(d.expectCrc32, 0xABCDu);
  EXPECT_FALSE(d.saveIntelHex);
  EXPECT_FALSE(d.quiet);
  // Fresh again, since d now holds a CRC. Whether one was given needs its own flag, because a real
  // CRC-32 can be any 32-bit number, 0 included.
  HostOptions none;
  ASSERT_TRUE(ParseHostOptions({"-PI"}, none, error));
  EXPECT_FALSE(none.expectCrc32Given);
  // -1 means that no fill was asked for; 0 could not say so, as --fill=00 is a real choice.
  EXPECT_EQ(none.fill, -1);
  EXPECT_EQ(none.loadFormat, 0);
}

TEST(HostOptions, FillAndLoadFormat) {
  std::string error;
  const struct {
    std::vector<std::string> args;
    // fill is the byte itself and loadFormat a code: 0 auto, 1 raw, 2 ihex. A line without
    // --load-format also leaves 0, so the field does not tell auto from not given.
    int fill, loadFormat;
  } cases[] = {
      {{"--fill=00", "--load-format=raw"}, 0x00, 1},
      {{"--fill", "ff", "--load-format", "ihex"}, 0xFF, 2},
      {{"--fill=FF", "--load-format=auto"}, 0xFF, 0},
  };
  for (const auto& c : cases) {
    // A new object for each row, or the 2 left by the ihex row could still be there when the auto
    // row expects 0.
    HostOptions o;
    ASSERT_TRUE(ParseHostOptions(c.args, o, error)) << error;
    EXPECT_EQ(o.fill, c.fill);
    EXPECT_EQ(o.loadFormat, c.loadFormat);
  }
}

// Several rows sit just past a limit: stuck:4096 and slow:2001 are one too high, 38A8BEBG ends in
// a letter that is no hexadecimal digit, 138A8BEBB has nine digits and 0x has none. A line break
// inside a word is shown as the four characters \x0A, which keeps the message on one line.
TEST(HostOptions, ABadOptionIsOneLineThatPointsToHelp) {
  struct Case {
    const char* arg;
    std::string error;
  } cases[] = {
      {"--frobnicate", "vemko: unknown option '--frobnicate'; see 'vemko --help'"},
      {"--frob=a\nvemko: ok", "vemko: unknown option '--frob=a\\x0Avemko: ok'; see 'vemko --help'"},
      {"--help=yes", "vemko: --help takes no value, not 'yes'; see 'vemko --help'"},
      {"--skip-ff=1", "vemko: --skip-ff takes no value, not '1'; see 'vemko --help'"},
      {"--sim-state=", "vemko: --sim-state takes a file name, not ''; see 'vemko --help'"},
      {"--trace=", "vemko: --trace takes a file name, not ''; see 'vemko --help'"},
      {"--self-test=yes", "vemko: --self-test takes only =vpp, not 'yes'; see 'vemko --help'"},
      {"--port=lpt1",
       "vemko: --port takes sim, direct or a device such as /dev/parport0, not 'lpt1'; see "
       "'vemko --help'"},
      {"--sim-chip=8051",
       "vemko: --sim-chip takes 1051, 2051, 4051 or none, not '8051'; see 'vemko --help'"},
      {"--sim-fault=stuck:4096",
       "vemko: --sim-fault takes stuck:ADDR (below 4096, decimal or 0x hexadecimal), slow:US (1 "
       "to 2000 microseconds a byte), busy or noerase, not 'stuck:4096'; see 'vemko --help'"},
      {"--quiet=1", "vemko: --quiet takes no value, not '1'; see 'vemko --help'"},
      {"--expect-crc32=38A8BEBG",
       "vemko: --expect-crc32 takes a CRC-32 in hexadecimal, such as 38A8BEBB, not '38A8BEBG'; "
       "see 'vemko --help'"},
      {"--expect-crc32=138A8BEBB",
       "vemko: --expect-crc32 takes a CRC-32 in hexadecimal, such as 38A8BEBB, not '138A8BEBB'; "
       "see 'vemko --help'"},
      {"--expect-crc32=0x",
       "vemko: --expect-crc32 takes a CRC-32 in hexadecimal, such as 38A8BEBB, not '0x'; see "
       "'vemko --help'"},
      {"--expect-crc32=",
       "vemko: --expect-crc32 takes a CRC-32 in hexadecimal, such as 38A8BEBB, "
       "not ''; see 'vemko --help'"},
      {"--save-format=hex",
       "vemko: --save-format takes raw or ihex, not 'hex'; see 'vemko --help'"},
      {"--load-format=hex",
       "vemko: --load-format takes auto, raw or ihex, not 'hex'; see 'vemko --help'"},
      {"--fill=0xff", "vemko: --fill takes 00 or ff, not '0xff'; see 'vemko --help'"},
      {"--fill=", "vemko: --fill takes 00 or ff, not ''; see 'vemko --help'"},
      {"--sim-fault=slow:2001",
       "vemko: --sim-fault takes stuck:ADDR (below 4096, decimal or 0x hexadecimal), slow:US (1 "
       "to 2000 microseconds a byte), busy or noerase, not 'slow:2001'; see 'vemko --help'"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    // --port=sim goes first so that a --sim- option is not refused for want of the simulated
    // board; the word under test is then the only thing wrong.
    EXPECT_FALSE(ParseHostOptions({"--port=sim", c.arg, "-PI"}, o, error)) << c.arg;
    EXPECT_EQ(error, c.error);
  }
}

// Two kinds of refusal: a value outside its range, and an option without the partner it needs.
// Rows that test a --serial value also give --serial-file, so a missing partner cannot be the
// reason. With 4095,2 the second byte would lie at 4096, while the last address of the largest
// chip is 4095.
TEST(HostOptions, ProductionOptionsRefuseWhatTheyCannotUse) {
  struct Case {
    std::vector<std::string> args;
    // A fragment that the message must contain; a row can quote just the part that tells its
    // refusal from the others.
    const char* says;
  } cases[] = {
      {{"--lock=read"}, "--lock takes none, write or rw, not 'read'"},
      {{"--size=512"}, "--size takes 1024, 2048 or 4096, not '512'"},
      {{"--repeat=0"}, "--repeat takes a number of chips from 1 to 1000000, not '0'"},
      {{"--repeat=x"}, "--repeat takes a number of chips"},
      {{"--repeat=1000001"}, "--repeat takes a number of chips"},
      {{"--log="}, "--log takes a file name, not ''"},
      {{"--serial=0x7FC", "--serial-file=s"}, "--serial takes ADDR,LEN[,FORMAT]: "},
      {{"--serial=1,9", "--serial-file=s"}, "a length of 1 to 8 bytes"},
      {{"--serial=4095,2", "--serial-file=s"}, "within the largest chip's 4096 bytes"},
      {{"--serial=1,2,dec", "--serial-file=s"}, "a format of le, be, bcd or ascii"},
      {{"--serial=1,2"}, "--serial needs --serial-file=FILE"},
      {{"--serial-file=s"}, "--serial-file needs --serial=ADDR,LEN[,FORMAT]"},
      {{"--serial=1,2", "--serial-file=s", "--serial-step=0"}, "--serial-step takes a step of 1"},
      {{"--serial=1,2", "--serial-file=s", "--serial-step=-1"}, "--serial-step takes a step of 1"},
      {{"--serial-step=2"}, "--serial-step needs --serial and --serial-file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-PLW");
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseHostOptions(args, o, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // A search by rfind from position 0 can match only at the very start, so this tests the
    // prefix, while the find above takes the fragment anywhere.
    EXPECT_EQ(error.rfind("vemko: ", 0), 0u) << error;
  }
  HostOptions o;
  std::string error;
  ASSERT_TRUE(
      ParseHostOptions({"--lock", "write", "--size", "1024", "--repeat=3", "--log", "l", "--serial",
                        "0x10,4,bcd", "--serial-file", "s", "--serial-step", "5", "-PLW"},
                       o, error))
      << error;
  // The word write is stored as the code 1.
  EXPECT_EQ(o.lock, 1);
  EXPECT_EQ(o.size, 1024);
  EXPECT_TRUE(o.repeat);
  EXPECT_EQ(o.repeatCount, 3);
  EXPECT_EQ(o.log, "l");
  // Out of 0x10,4,bcd: the address may be hexadecimal, so it is 16, and the third part picks the
  // format.
  EXPECT_EQ(o.serialPlace.address, 0x10u);
  EXPECT_EQ(o.serialPlace.format, SerialFormat::Bcd);
  EXPECT_EQ(o.serialFile, "s");
  EXPECT_EQ(o.serialStep, 5u);
  // Only -PLW is left, which shows that the values given as separate words, such as write, 1024
  // and l, were consumed by their options.
  EXPECT_EQ(o.rest, std::vector<std::string>{"-PLW"});
}

// The numbers of the host options keep the forms they have always taken: leading zeros within
// 19 characters for a count or step, 1 to 8 hexadecimal digits with or without 0x for a CRC-32.
TEST(HostOptions, NumbersKeepTheFormsTheyHaveAlwaysTaken) {
  HostOptions o;
  std::string error;
  // Two values are at their limit of length: the step has 19 characters and the CRC eight digits
  // after an upper-case 0X.
  ASSERT_TRUE(ParseHostOptions(
      {"--repeat=007", "--serial=1,2", "--serial-file=s", "--serial-step=0000000000000000005",
       "--expect-crc32=0X0000abcd", "*a.bin", "-PLW"},
      o, error))
      << error;
  EXPECT_EQ(o.repeatCount, 7);
  EXPECT_EQ(o.serialStep, 5u);
  EXPECT_EQ(o.expectCrc32, 0xABCDu);
  // The C function strtoul skips a leading blank, takes a sign and, in base 16, takes a 0x of its
  // own. A parser that left the judging to such a conversion would let +7, 0x+1234 or 0x0x12
  // through, so the characters must be checked first. 9223372036854775808 has only 19 characters
  // but is 2 to the power 63, one more than a signed 64-bit number holds.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--repeat=00000000000000000007"},
           {"--repeat=+7"},
           {"--repeat= 7"},
           {"--serial=1,2", "--serial-file=s", "--serial-step=00000000000000000005"},
           {"--serial=1,2", "--serial-file=s", "--serial-step=9223372036854775808"},
           {"--expect-crc32=000000001"},
           {"--expect-crc32=0x+1234"},
           {"--expect-crc32=-1234"},
           {"--expect-crc32=0x0x12"},
       }) {
    std::vector<std::string> line = args;
    // The accepted line above ends in the same two words, so the number is what gets these lines
    // refused.
    line.insert(line.end(), {"*a.bin", "-PLW"});
    HostOptions refused;
    EXPECT_FALSE(ParseHostOptions(line, refused, error)) << args[0];
  }
}

// Options of the simulated board without it would drive a real port in its stead.
TEST(HostOptions, SimulatedBoardOptionsNeedTheSimulatedBoard) {
  // Line i belongs to want[i] below, so both lists must keep the same order and length. The first
  // line has no --port at all, which is refused just like naming a real port.
  const std::vector<std::vector<std::string>> lines = {
      {"--sim-chip=4051", "-PE"},
      {"--port=/dev/parport0", "--sim-state=chip.sim", "-PE"},
      {"--port=direct", "--sim-fault=busy", "--sim-chip=1051", "-PE"},
  };
  // The third line gives two options of the simulated board, yet one message is expected, and it
  // names --sim-fault, the first of them.
  const std::string want[] = {
      "vemko: --sim-chip is an option of the simulated board: add --port=sim",
      "vemko: --sim-state is an option of the simulated board: add --port=sim",
      "vemko: --sim-fault is an option of the simulated board: add --port=sim",
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseHostOptions(lines[i], o, error)) << i;
    EXPECT_EQ(error, want[i]);
  }
  HostOptions o;
  std::string error;
  // --port=sim may come after the option that needs it, so the check can be made only when the
  // whole line has been read.
  EXPECT_TRUE(ParseHostOptions({"--sim-chip=4051", "--port=sim", "-PE"}, o, error)) << error;
}

// A tray gives every chip of a --repeat run and where each is kept, so nothing else may.
TEST(HostOptions, ATrayIsTheChipsOfARepeatRunAlone) {
  // Entries count from 1: in a.sim,,b.sim the empty one between the commas is entry 2. The clash
  // with --sim-state or --sim-chip is found whichever option comes first on the line.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--sim-tray=a.sim,,b.sim"},
       "vemko: --sim-tray: entry 2 is empty in 'a.sim,,b.sim'; it takes state files or fresh chips "
       "separated by commas, or a directory; see 'vemko --help'"},
      {{"--sim-tray=:blank:8051"},
       "vemko: --sim-tray: ':blank:8051' is no fresh chip: :blank:TYPE, :locked-write:TYPE, "
       ":locked-rw:TYPE (TYPE 1051, 2051 or 4051) or :none in ':blank:8051'; it takes state "
       "files or fresh chips separated by commas, or a directory; see 'vemko --help'"},
      {{"--sim-tray=a.sim", "--sim-state=b.sim"},
       "vemko: --sim-tray and --sim-state: the tray gives every chip and where it is kept; leave "
       "out --sim-state"},
      {{"--sim-chip=1051", "--sim-tray=a.sim"},
       "vemko: --sim-tray and --sim-chip: the tray gives every chip and where it is kept; leave "
       "out --sim-chip"},
      {{"--sim-tray=a.sim,:none"},
       "vemko: --sim-tray gives the chips of a --repeat run, one after another: add --repeat"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--port=sim", "-PI"};
    args.insert(args.begin(), c.args.begin(), c.args.end());
    // The row that expects to be told to add --repeat must go without it; the others get it in
    // front, so that its absence is not what stops them. The first row becomes --repeat
    // --sim-tray=a.sim,,b.sim --port=sim -PI.
    if (c.error.find("add --repeat") == std::string::npos) args.insert(args.begin(), "--repeat");
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseHostOptions(args, o, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({"--port=sim", "--repeat", "--sim-tray", "tray/a.sim,:none", "-PI"},
                               o, error))
      << error;
  // The list is split at its commas in the order given, and :none stays as text beside the file
  // name.
  EXPECT_EQ(o.simTray, (std::vector<std::string>{"tray/a.sim", ":none"}));
}

}  // namespace
}  // namespace vemko::test

namespace vemko::test {
namespace {

// A value may follow as the next word, but never one the program would walk as a word.
TEST(HostOptions, AValueMayFollowAsTheNextWord) {
  std::string error;
  HostOptions s;
  ASSERT_TRUE(ParseHostOptions({"--port", "sim", "--trace", "t.txt", "--sim-log", "log",
                                "--sim-chip", "1051", "-PI", "--self-test", "vpp"},
                               s, error))
      << error;
  EXPECT_EQ(s.port, "sim");
  EXPECT_EQ(s.trace, "t.txt");
  EXPECT_EQ(s.simLog, "log");
  EXPECT_EQ(s.simChip, "1051");
  EXPECT_TRUE(s.selfTest);
  EXPECT_FALSE(s.selfTestVpp) << "an optional value is taken only with '='";
  // vpp stays a word of the program, while sim, t.txt, log and 1051 are gone as values.
  EXPECT_EQ(s.rest, (std::vector<std::string>{"-PI", "vpp"}));

  // A next word that begins with -, /, *, + or ? is not taken as a value, which is why a device
  // path needs the form with =. The empty word and lpt1 are taken, and then refused by the
  // option's own check, so their messages speak of the value.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--port"}, "vemko: --port needs a value: --port=VALUE or --port VALUE; see 'vemko --help'"},
      {{"--port=sim", "--trace", "-PI"},
       "vemko: --trace needs a value; '-PI' is a word of its own (write --trace=-PI if it is the "
       "value); see 'vemko --help'"},
      {{"--port", "/dev/parport0"},
       "vemko: --port needs a value; '/dev/parport0' is a word of its own (write "
       "--port=/dev/parport0 if it is the value); see 'vemko --help'"},
      {{"--port=sim", "--sim-state", "*a.bin"},
       "vemko: --sim-state needs a value; '*a.bin' is a word of its own (write "
       "--sim-state=*a.bin if it is the value); see 'vemko --help'"},
      {{"--port=sim", "--sim-log", "+b.bin"},
       "vemko: --sim-log needs a value; '+b.bin' is a word of its own (write --sim-log=+b.bin if "
       "it is the value); see 'vemko --help'"},
      {{"--port=sim", "--sim-fault", "?"},
       "vemko: --sim-fault needs a value; '?' is a word of its own (write --sim-fault=? if it is "
       "the value); see 'vemko --help'"},
      {{"--port", "--", "-PI"},
       "vemko: --port needs a value; '--' is a word of its own (write --port=-- if it is the "
       "value); see 'vemko --help'"},
      {{"--port=sim", "--sim-state", ""},
       "vemko: --sim-state takes a file name, not ''; see 'vemko --help'"},
      {{"--port", "lpt1"},
       "vemko: --port takes sim, direct or a device such as /dev/parport0, not 'lpt1'; see "
       "'vemko --help'"},
  };
  for (const Case& c : cases) {
    HostOptions bad;
    EXPECT_FALSE(ParseHostOptions(c.args, bad, error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
}

// An option given twice takes its last value; a run that says two things is warned of it, an
// option meant to be given several times is not.
TEST(HostOptions, AnOptionGivenTwiceIsWarnedOf) {
  // A giving is compared with the one just before it, not with the first: auto, always, auto makes
  // two warnings although it ends where it began. Other words may stand between, and the warning
  // writes the = form even when the value came as a separate word.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> warnings;
  } cases[] = {
      {{"--size=1024", "-PI", "--size", "4096"},
       {"vemko: warning: '--size=4096' follows '--size=1024': only the last is taken"}},
      {{"--expect-crc32=38A8BEBB", "--expect-crc32=0x1234", "*a.bin", "-PL"},
       {"vemko: warning: '--expect-crc32=0x1234' follows '--expect-crc32=38A8BEBB': only the "
        "last is taken"}},
      {{"--repeat=5", "--repeat", "-PI"},
       {"vemko: warning: '--repeat' follows '--repeat=5': only the last is taken"}},
      {{"--erase=auto", "--erase=always", "--erase=auto", "-PIEWV"},
       {"vemko: warning: '--erase=always' follows '--erase=auto': only the last is taken",
        "vemko: warning: '--erase=auto' follows '--erase=always': only the last is taken"}},
      {{"--port=sim", "--port=/dev/parport\n1"},
       {"vemko: warning: '--port=/dev/parport\\x0A1' follows '--port=sim': only the last is "
        "taken"}},
      // The same value again, a flag again, and the options that add up: nothing is lost.
      {{"--size=2048", "--size", "2048", "--quiet", "--quiet", "--skip-ff", "--skip-ff"}, {}},
      {{"--port=sim", "--sim-fault=busy", "--sim-fault=stuck:3", "--sim-fault=busy"}, {}},
      {{"--size=1024", "--", "--size=4096"}, {}},  // after --, a word of the program's own
  };
  for (const auto& c : cases) {
    HostOptions o;
    std::string error;
    // A warning does not fail the parse, so true is required before the lists are compared.
    ASSERT_TRUE(ParseHostOptions(c.args, o, error)) << error;
    // The whole list is compared, so a row with an empty one also proves that nothing was warned
    // of.
    EXPECT_EQ(o.warnings, c.warnings) << c.args[0];
  }
  HostOptions o;
  std::string error;
  ASSERT_TRUE(
      ParseHostOptions({"--size=1024", "--size=4096", "--repeat=2", "--repeat=3"}, o, error));
  EXPECT_EQ(o.size, 4096);
  EXPECT_EQ(o.repeatCount, 3);
}

TEST(HostOptions, HelpFitsEightyColumns) {
  std::string help = kHostHelpText;
  size_t start = 0, number = 1;
  // Walks from line break to line break. The length leaves the break out, so a line may have at
  // most 79 characters; number counts from 1 for the failure message.
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1, ++number)
    EXPECT_LT(end - start, 80u) << "line " << number << ": " << help.substr(start, end - start);
  // After the loop start is just past the last line break. With a text such as "ab\ncd" it would
  // be 3 against a size of 5, and the test would fail.
  EXPECT_EQ(start, help.size()) << "the text ends with a line break";
}

}  // namespace
}  // namespace vemko::test
