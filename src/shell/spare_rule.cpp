/*
 * Judges from the order of the letters whether an E may be spared, and turns a plan that breaks
 * the rule into a refusal line. JudgeErase classifies one E; SpareRuleRefusal reads the verdict
 * held in each step's spare field and stops at the first E that fails.
 */
#include "shell/spare_rule.h"

#include "platform/error_line.h"

namespace vemko {

namespace {

// The lock bits cannot be read, so a read alone never decides.
const char kWhy[] =
    "E, W, V in a row after an I, where alone a read may spare work (the I gives the chip's own "
    "size, the V catches a write-locked chip that took nothing)";

}  // namespace

EraseSpare JudgeErase(const std::string& letters, size_t n) {
  if (n >= letters.size() || letters[n] != 'E') return EraseSpare::NotAnErase;
  if (letters.find('I') >= n) return EraseSpare::NoIdentifyBefore;
  // n + 1 is at most the size, so compare cannot throw. In "IEWV" the E passes; in "IEW" only "W"
  // is left and it fails.
  if (letters.compare(n + 1, 2, "WV") != 0) return EraseSpare::NoWriteVerifyAfter;
  return EraseSpare::Sparable;
}

std::string SpareRuleRefusal(const Plan& plan, const EraseMode& mode) {
  const bool eraseAuto = mode.spareBlank, update = mode.spareHoldingImage;
  if (!eraseAuto && !update) return "";
  std::vector<const PlanStep*> letters;
  for (const PlanStep& s : plan.steps)
    if (s.kind == StepKind::Letter) letters.push_back(&s);
  if (letters.empty()) return "";
  bool anyErase = false, anyEraseBeforeWrite = false;
  for (size_t n = 0; n < letters.size(); ++n) {
    if (letters[n]->letter != 'E') continue;
    anyErase = true;
    bool writeAfter = false;
    for (size_t m = n + 1; m < letters.size(); ++m)
      writeAfter = writeAfter || letters[m]->letter == 'W';
    anyEraseBeforeWrite = anyEraseBeforeWrite || writeAfter;
    // An E that no W follows is the user's wish for an erased chip: --update leaves it alone.
    if ((eraseAuto || writeAfter) && letters[n]->spare != EraseSpare::Sparable) {
      const std::string option = eraseAuto ? "--erase=auto" : "--update";
      return "vemko: " + option + ": the E in '" +
             PrintableName(plan.words[static_cast<size_t>(letters[n]->word)]) + "' is not in " +
             kWhy;
    }
  }
  if (eraseAuto && !anyErase) return "vemko: --erase=auto acts on an E, and the words have none";
  // Under --update alone, "IE" and "WE" pass the loop, since no W follows their E, and are refused
  // here.
  if (update && !anyEraseBeforeWrite)
    return "vemko: --update acts on an E followed by a W, and the words have none";
  return "";
}

}  // namespace vemko
