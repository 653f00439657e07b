// The programming sequence (F5) and its report.
#pragma once
namespace vemko {

void RunSequence();

}  // namespace vemko
