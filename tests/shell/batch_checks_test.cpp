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

}  // namespace
}  // namespace vemko
