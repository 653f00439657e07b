/*
 * Turns lists of batch words into a plan with ReadPlan and checks two yes-or-no questions asked of
 * it. LoadGuardsChipChanges wants an L ahead of the first letter that changes the chip;
 * WritesBeforeAnyLoad wants a W with no L or R ahead of it. Letters count in order across the
 * words of a row.
 */
#include "shell/batch_checks.h"

#include <gtest/gtest.h>

namespace vemko {
namespace {

TEST(BatchChecks, AnLMustComeBeforeTheFirstLetterThatChangesTheChip) {
  const struct {
    std::vector<std::string> words;
    bool guarded;
  } cases[] = {
      {{"*a.bin", "-PLIEWV"}, true},      {{"*a.bin", "-PIRL", "-PW"}, true},
      {{"*a.bin", "-PL"}, true},          {{"*a.bin", "-PWL"}, false},
      {{"*a.bin", "-PIE", "-PL"}, false}, {{"*a.bin", "-PXL"}, false},
      {{"*a.bin", "-PIV"}, false},  // no L at all: nothing would be checked
      {{"*a.bin", "/pl", "-Pw"}, true},   {{}, false},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const auto& w : c.words) all += w + " ";
    EXPECT_EQ(LoadGuardsChipChanges(ReadPlan(c.words)), c.guarded) << all;
  }
}

TEST(BatchChecks, AWBeforeAnyLoadOrReadWritesNothingLoaded) {
  const struct {
    std::vector<std::string> words;
    bool writesNothing;
  } cases[] = {
      {{"-PIEWV"}, true},
      {{"*a.bin", "-PIEWV"}, true},  // named, never loaded
      {{"*a.bin", "-PLIEWV"}, false},
      {{"-PRW"}, false},  // a chip read counts
      {{"-PIE", "-PW"}, true},
      {{"-PIEV"}, false},  // no W at all
      {{"/pw"}, true},
      {{}, false},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const auto& w : c.words) all += w + " ";
    EXPECT_EQ(WritesBeforeAnyLoad(ReadPlan(c.words)), c.writesNothing) << all;
  }
}

}  // namespace
}  // namespace vemko
