#include "shell/host_options.h"

#include <gtest/gtest.h>

namespace vemko::test {
namespace {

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
  EXPECT_EQ(o.simFaults, (std::vector<std::string>{"stuck:0x7FF", "busy", "slow:2000"}));
  EXPECT_EQ(o.rest, (std::vector<std::string>{"*a.bin", "-PLW", "--port=direct", "+"}));

  HostOptions d;
  ASSERT_TRUE(ParseHostOptions({"-PI"}, d, error));
  EXPECT_EQ(d.port, "") << "no --port: the ppdev port at the base";
  EXPECT_EQ(d.simChip, "2051");
  EXPECT_FALSE(d.skipFf);
  ASSERT_TRUE(ParseHostOptions({"--port=/dev/parport1", "--port=direct"}, d, error));
  EXPECT_EQ(d.port, "direct") << "the last one holds";
}

TEST(HostOptions, ABadOptionIsOneLineThatPointsToHelp) {
  struct Case {
    const char* arg;
    std::string error;
  } cases[] = {
      {"--frobnicate", "vemko: unknown option '--frobnicate'; see 'vemko --help'"},
      {"--port", "vemko: unknown option '--port'; see 'vemko --help'"},
      {"--help=yes", "vemko: unknown option '--help=yes'; see 'vemko --help'"},
      {"--skip-ff=1", "vemko: unknown option '--skip-ff=1'; see 'vemko --help'"},
      {"--sim-state=", "vemko: unknown option '--sim-state='; see 'vemko --help'"},
      {"--port=lpt1",
       "vemko: --port takes sim, direct or a device such as /dev/parport0, not 'lpt1'; see "
       "'vemko --help'"},
      {"--sim-chip=8051",
       "vemko: --sim-chip takes 1051, 2051, 4051 or none, not '8051'; see 'vemko --help'"},
      {"--sim-fault=stuck:4096",
       "vemko: --sim-fault takes stuck:ADDR (below 4096, decimal or 0x hexadecimal), slow:US (1 "
       "to 2000 microseconds a byte), busy or noerase, not 'stuck:4096'; see 'vemko --help'"},
      {"--sim-fault=slow:2001",
       "vemko: --sim-fault takes stuck:ADDR (below 4096, decimal or 0x hexadecimal), slow:US (1 "
       "to 2000 microseconds a byte), busy or noerase, not 'slow:2001'; see 'vemko --help'"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseHostOptions({"--port=sim", c.arg, "-PI"}, o, error)) << c.arg;
    EXPECT_EQ(error, c.error);
  }
}

// Options of the simulated board without it would drive a real port in its stead.
TEST(HostOptions, SimulatedBoardOptionsNeedTheSimulatedBoard) {
  const std::vector<std::vector<std::string>> lines = {
      {"--sim-chip=4051", "-PE"},
      {"--port=/dev/parport0", "--sim-state=chip.sim", "-PE"},
      {"--port=direct", "--sim-fault=busy", "--sim-chip=1051", "-PE"},
  };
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
  EXPECT_TRUE(ParseHostOptions({"--sim-chip=4051", "--port=sim", "-PE"}, o, error)) << error;
}

}  // namespace
}  // namespace vemko::test
