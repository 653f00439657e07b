/*
 * Builds the text of the programming report from the choices, the number of stages passed and the
 * lock result, and shows it in the page viewer. BuildReport writes a fixed heading, then adds a
 * section for each chosen stage through ReportWriter, which keeps the next free line. StageSection
 * picks the passed, failed or interrupted wording by comparing the stage's number with the steps.
 * A stage that was not chosen gets no section, and a marker line closes the text.
 */
#include "ops/report.h"

#include <initializer_list>

#include "platform/cp437.h"
#include "state/state.h"
#include "ui/text_page.h"

namespace vemko {

namespace {

const char kInterrupted[] = " Programming interrupted in one of previous";
const char kInterruptedHere[] = " Programming interrupred due to an error";

// Holds its full number of empty lines from the start, so Set can write at any index from 0 to
// kReportLineCount - 1 while Add fills from next_. Lines added past the last index are dropped.
// Take moves the lines out, so it comes last.
class ReportWriter {
 public:
  ReportWriter() : lines_(kReportLineCount) {}

  // Lines are cut to the report's width.
  void Set(int n, const std::string& text) {
    lines_[static_cast<size_t>(n)] = text.substr(0, kReportWidth);
  }
  void Add(const std::string& text) {
    if (next_ < kReportLineCount) Set(next_++, text);
  }
  // A null text (a size or mode without a line of its own) adds nothing.
  void AddAll(std::initializer_list<const char*> texts) {
    for (const char* t : texts)
      if (t) Add(Cp(t));
  }
  void SkipTo(int n) { next_ = n; }
  ReportLines Take() { return std::move(lines_); }

 private:
  ReportLines lines_;
  int next_ = 0;
};

std::string RuleLine() {
  // C4 is the horizontal line of CP437, already in that code page, so the rule goes straight to
  // Add and not through the Cp call in AddAll.
  return " " + std::string(45, '\xC4');
}

const char* ChipLine(uint16_t size) {
  switch (size) {
    case 1024:
      return "   ■ AT89C1051";
    case 2048:
      return "   ■ AT89C2051";
    case 4096:
      return "   ■ AT89C4051";
    default:
      return nullptr;
  }
}

const char* LockLine(uint8_t mode) {
  switch (mode) {
    case 0:
      return " No lock enabled";
    case 1:
      return " Write protection lock enabled";
    case 2:
      return " Read/write protection lock enabled";
    default:
      return nullptr;
  }
}

void Section(ReportWriter& r, const char* title, std::initializer_list<const char*> results) {
  r.AddAll({title, ""});
  r.AddAll(results);
  r.Add(RuleLine());
}

// The section of a stage that ran as number stage of the sequence: passed when the steps went
// beyond it, failed when they stopped at it, else never reached.
void StageSection(ReportWriter& r, int stage, int steps, const char* title,
                  std::initializer_list<const char*> passed,
                  std::initializer_list<const char*> failed, const char* notReached) {
  // With steps at 2, stage 1 has passed, stage 2 failed and stage 3 was never reached.
  if (steps > stage)
    Section(r, title, passed);
  else if (steps == stage)
    Section(r, title, failed);
  else
    Section(r, title, {kInterrupted, notReached});
}

}  // namespace

ReportLines BuildReport(const uint8_t* choices, int steps, bool lockPassed) {
  ReportWriter r;
  r.AddAll({" Vemko V2.5", " "});
  r.Add(RuleLine());
  // A report shorter than a page still shows defined lines and has its marker below the page.
  for (int n = 3; n <= 11; ++n) r.Set(n, "");
  r.Set(12, "qq");
  r.SkipTo(3);

  if (choices[0]) {
    if (steps > 0) {
      Section(r, "  * MCU identification",
              {" MCU succesfully identified as:", ChipLine(State.McuSize)});
    } else {
      Section(r, "  * MCU identification",
              {" MCU not identified ", "", " PROGRAMMING PROCEDURE STOPPED DUE TO ERROR"});
    }
  }
  if (choices[1])
    StageSection(r, 1, steps, "  * Erasure of EEprom memory and blank check",
                 {" MCU succesfully erased and blank check found    ", " on all locations FF."},
                 {" MCU not erased!  ", kInterruptedHere}, " operations! MCU not erased!");
  if (choices[2])
    StageSection(r, 2, steps, "  * MCU Programming", {" MCU successfully programmed"},
                 {" MCU not programmed!  ", kInterruptedHere}, " operations! MCU not programmed!");
  if (choices[3])
    StageSection(
        r, 3, steps, "  * Verification MCU's memory with buffer  ", {" MCU passed verification"},
        {" Memory of the MCU and buffer are", " not identical!"}, " operations! MCU not verified!");
  if (choices[4]) {
    const char* title = "  * Program memory locks";
    // The lock has no step of its own: steps is 4 whether it worked or not, so lockPassed decides
    // between the first two cases.
    if (steps == 4 && lockPassed)
      Section(r, title, {LockLine(State.ProtectionMode)});
    else if (steps == 4)
      Section(r, title, {" MCU not locked!  ", kInterruptedHere});
    else
      Section(r, title, {kInterrupted, " operations! MCU not locked!"});
  }

  r.Add(choices[6] ? " Software displayed all messages"
                   : " Software did not displayed any messages");
  if (choices[7]) r.AddAll({" Program will exit when programming is", " over!"});
  r.Add("qq");
  return r.Take();
}

void ShowReport(const ReportLines& lines) {
  ViewTextPage(" Programming report ", Cp(" ↑↓ ∙ Move through text │Esc ∙ Back to program"), lines);
}

}  // namespace vemko
