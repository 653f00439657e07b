// Which words let a read of the chip spare an E (and its W): an I before, W and V right after.
#include "shell/spare_rule.h"

#include <gtest/gtest.h>

#include "shell/batch_checks.h"
#include "shell/host_options.h"

namespace vemko::test {
namespace {

// Whether the plan of the words lets a read spare the letter at words[word][at].
bool SparableErase(const std::vector<std::string>& words, int word, size_t at) {
  for (const PlanStep& s : ReadPlan(words).steps)
    if (s.kind == StepKind::Letter && s.word == word && s.at == at)
      return s.spare == EraseSpare::Sparable;
  return false;
}

TEST(SpareRule, OnlyAnEraseBetweenAnIdentificationAndWriteVerify) {
  const struct {
    std::vector<std::string> words;
    int word;
    size_t at;
    bool sparable;
  } cases[] = {
      {{"-PLIEWV"}, 0, 4, true},
      {{"/pliewv"}, 0, 4, true},
      {{"-PI", "*a.bin", "-PEW", "-PVR"}, 2, 2, true},  // the letters of all -P words, in order
      {{"*-PIEWV"}, 0, 3, true},                        // as the walk reads a name word
      {{"-PLEWV"}, 0, 3, false},                        // no I: the size may be the settings'
      {{"-PLEIWV"}, 0, 3, false},                       // the I after the E
      {{"-PIEW"}, 0, 3, false},                         // no V
      {{"-PIEWRV"}, 0, 3, false},                       // V not right after the W
      {{"-PIERWV"}, 0, 3, false},
      {{"-PIEWV"}, 0, 2, false},  // the I itself
      {{"-PIEWV"}, 0, 9, false},  // no letter there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[static_cast<size_t>(c.word)] + " at " + std::to_string(c.at));
    EXPECT_EQ(SparableErase(c.words, c.word, c.at), c.sparable);
  }
}

TEST(SpareRule, WordsThatCannotBeSparedSafelyAreRefusedWithTheReason) {
  const std::string why =
      "E, W, V in a row after an I, where alone a read may spare work (the I gives the chip's own "
      "size, the V catches a write-locked chip that took nothing)";
  const struct {
    std::vector<std::string> words;
    bool eraseAuto, update;
    std::string error;
  } cases[] = {
      {{"-PLIEWV"}, true, true, ""},
      {{"-PLIEWVX"}, true, false, ""},
      {{}, true, true, ""},                  // the full-screen face: nothing changes there
      {{"*a.bin"}, true, true, ""},          // nor with a file named for it
      {{"-PLEWV"}, false, false, ""},        // neither option
      {{"-PIEWV", "-PE"}, false, true, ""},  // an E no W follows is never spared by --update
      {{"-PLEWV"}, true, false, "vemko: --erase=auto: the E in '-PLEWV' is not in " + why},
      {{"-PLEWV"}, false, true, "vemko: --update: the E in '-PLEWV' is not in " + why},
      {{"-PIEWV", "-PE"}, true, false, "vemko: --erase=auto: the E in '-PE' is not in " + why},
      {{"-PIEW"}, true, true, "vemko: --erase=auto: the E in '-PIEW' is not in " + why},
      {{"-PIEW", "-PV"}, false, true, ""},
      {{"-PIE", "-PRWV"}, false, true, "vemko: --update: the E in '-PIE' is not in " + why},
      {{"-PIR"}, true, false, "vemko: --erase=auto acts on an E, and the words have none"},
      {{"-PIEV"},
       false,
       true,
       "vemko: --update acts on an E followed by a W, and the words have none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words) + (c.eraseAuto ? " auto" : "") +
                 (c.update ? " update" : ""));
    EXPECT_EQ(SpareRuleRefusal(ReadPlan(c.words), EraseMode{c.eraseAuto, c.update}), c.error);
  }
}

TEST(SpareRule, TheHostOptionsAndTheirBadValues) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({"--erase", "auto", "--update", "-PLIEWV"}, o, error)) << error;
  EXPECT_TRUE(o.eraseAuto);
  EXPECT_TRUE(o.update);
  HostOptions d;
  ASSERT_TRUE(ParseHostOptions({"--erase=auto", "--erase=always", "-PLEWV"}, d, error)) << error;
  EXPECT_FALSE(d.eraseAuto) << "the last one holds";
  EXPECT_FALSE(d.update);

  const struct {
    std::vector<std::string> args;
    std::string error;
  } bad[] = {
      {{"--erase=sometimes", "-PIEWV"},
       "vemko: --erase takes auto or always, not 'sometimes'; see 'vemko --help'"},
      {{"--erase=", "-PIEWV"}, "vemko: --erase takes auto or always, not ''; see 'vemko --help'"},
      {{"--erase", "-PIEWV"},
       "vemko: --erase needs a value; '-PIEWV' is a word of its own (write --erase=-PIEWV if it "
       "is the value); see 'vemko --help'"},
      {{"--update=yes", "-PIEWV"}, "vemko: --update takes no value, not 'yes'; see 'vemko --help'"},
      {{"--update", "-PEWV"},
       "vemko: --update: the E in '-PEWV' is not in E, W, V in a row after an I, where alone a "
       "read may spare work (the I gives the chip's own size, the V catches a write-locked chip "
       "that took nothing)"},
  };
  for (const auto& c : bad) {
    HostOptions b;
    // The options alone, then with the words.
    if (ParseHostOptions(c.args, b, error)) error = PlanRefusal(ReadPlan(b.rest), b);
    EXPECT_EQ(error, c.error) << c.args[0];
  }
}

}  // namespace
}  // namespace vemko::test
