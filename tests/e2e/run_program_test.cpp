// The helpers the end-to-end tests judge a run by.
#include "run_program.h"

#include <gtest/gtest.h>

namespace vemko::test {
namespace {

TEST(RunProgram, ProgramViolationsLeaveOutOnlyStretchedPulses) {
  const std::string head = "control 00\nvpp off\nprog-pulse-max-us 250\n";
  EXPECT_EQ(ProgramViolations(head + "violations 0\n"), "");
  // Both counted violations are listed and both are ProgPulseTooLong, so nothing is left.
  EXPECT_EQ(
      ProgramViolations(head + "violations 2\n"
                               "violation ProgPulseTooLong mode write address 0010 at 5000\n"
                               "violation ProgPulseTooLong mode write address 0011 at 6000\n"),
      "");
  // The one of another kind comes back as its whole line; the count of 2 is fully listed, so no
  // remark on missing ones follows.
  EXPECT_EQ(ProgramViolations(head + "violations 2\n"
                                     "violation ProgPulseTooLong mode write address 0010 at 5000\n"
                                     "violation VppLeftOn mode write address 0011 at 6000\n"),
            "violation VppLeftOn mode write address 0011 at 6000\n");
  // Three counted but one listed leaves 3 - 1 = 2, which are reported although the listed one is
  // itself left out.
  EXPECT_EQ(
      ProgramViolations(head + "violations 3\n"
                               "violation ProgPulseTooLong mode write address 0010 at 5000\n"),
      "2 violations not listed\n");
  EXPECT_NE(ProgramViolations(""), "") << "a log without its count is no clean log";
}

}  // namespace
}  // namespace vemko::test
