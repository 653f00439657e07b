/*
 * Decides from the plan and the host options alone whether a run may start, giving the message for
 * the first rule broken or an empty string. PlanRefusal asks the spare rule first, then the
 * --expect-crc32 rule, then those for --repeat and --serial. What counts is mostly the order of
 * the letters: two scans walk the plan's steps and stop at the first letter that settles the
 * answer.
 */
#include "shell/batch_checks.h"

#include <algorithm>

#include "platform/error_line.h"
#include "platform/input_line.h"
#include "shell/chip_run.h"
#include "shell/spare_rule.h"

namespace vemko {

namespace {

// --repeat and --serial work chip after chip, which only the batch words do.
std::string ProductionRefusal(const Plan& plan, const HostOptions& options) {
  // With both options given, --repeat is the one named.
  const char* needsBatch = options.repeat ? "--repeat" : options.serial ? "--serial" : nullptr;
  if (needsBatch && !plan.DoesBatchWork())
    return std::string("vemko: ") + needsBatch +
           " works on the batch words: add a -P word, as -PLIEWV; see 'vemko --help'";
  const std::string letters = plan.Letters();
  if (options.repeat) {
    if (letters.find('S') != std::string::npos)
      return "vemko: --repeat and the letter S: every chip would overwrite the same file";
    for (const PlanStep& s : plan.steps)
      if (s.kind == StepKind::ReadName && NamesStandardInput(s.text))
        return "vemko: --repeat reads the answer for the next chip from standard input, so the "
               "image cannot come from it ('" +
               PrintableName(plan.words[static_cast<size_t>(s.word)]) + "')";
    // Every chip is held against the first one's signature before any 12 V reaches it.
    const auto highVoltage = std::find_if(letters.begin(), letters.end(), ChangesTheChip);
    if (highVoltage != letters.end() && std::find(letters.begin(), highVoltage, 'I') == highVoltage)
      return std::string("vemko: --repeat needs an I before the first ") + *highVoltage +
             ", as in -PLIEWV: every chip must identify as the first one did before 12 V reaches "
             "it, so that an empty socket, a chip in backwards or one of another type fails "
             "first; see 'vemko --help'";
  }
  // The number goes in after the L and before the chip changes, so both must be there.
  if (options.serial && (!LoadGuardsChipChanges(plan) ||
                         !std::any_of(letters.begin(), letters.end(), ChangesTheChip)))
    return "vemko: --serial needs an L before the first letter that changes the chip (E, W or "
           "X): the number goes into the image loaded";
  return "";
}

}  // namespace

bool LoadGuardsChipChanges(const Plan& plan) {
  for (const PlanStep& s : plan.steps) {
    if (s.kind != StepKind::Letter) continue;
    if (s.letter == 'L') return true;
    if (ChangesTheChip(s.letter)) return false;
  }
  // Neither an L nor a changing letter, as in BV, is false too, so --expect-crc32 is refused
  // there. L alone gives true, which is why --serial also looks for a changing letter.
  return false;
}

bool WritesBeforeAnyLoad(const Plan& plan) {
  for (const PlanStep& s : plan.steps) {
    if (s.kind != StepKind::Letter) continue;
    if (s.letter == 'L' || s.letter == 'R') return false;
    // An E settles nothing here: EWL gives true at the W, ELW false at the L.
    if (s.letter == 'W') return true;
  }
  return false;
}

std::string PlanRefusal(const Plan& plan, const HostOptions& options) {
  if (std::string why = SpareRuleRefusal(plan, RunPolicyFrom(options).erase); !why.empty())
    return why;
  if (options.expectCrc32Given && !LoadGuardsChipChanges(plan))
    return "vemko: --expect-crc32 checks the image that L loads: put an L before the first E, W "
           "or X of the words; see 'vemko --help'";
  return ProductionRefusal(plan, options);
}

}  // namespace vemko
