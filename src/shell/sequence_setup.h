// The sequence setup dialog (Alt+S).
#pragma once
namespace vemko {

void SequenceSetup();

}  // namespace vemko
