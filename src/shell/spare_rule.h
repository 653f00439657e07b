// When a read of the chip may spare the batch face's erase, or its erase and write: a function of
// one chip's words alone, so that it holds for every chip the words are run on.
#pragma once
#include <cstddef>
#include <string>

#include "ops/needed_work.h"
#include "shell/plan.h"

namespace vemko {

// The lock bits cannot be read: a write-locked blank chip reads FF and takes no byte until an
// erase. And a chip size from the settings may hide the rest of the chip from the read. So an E
// may be spared only when an I came before it (the chip's own size) and W and V follow it at
// once (the V catches a chip that took nothing, and the walk then erases and programs again).
// letters: every letter of the words in order; n: the place of the one judged.
EraseSpare JudgeErase(const std::string& letters, size_t n);

// Empty when the plan lets the erase mode (--erase=auto, --update) work safely; else why not,
// one line for stderr. Words without letters (the full-screen face) are never refused: the
// options change nothing there.
std::string SpareRuleRefusal(const Plan& plan, const EraseMode& mode);

}  // namespace vemko
