// The programmer options dialog (F10).
#pragma once
namespace vemko {

void OptionsDialog();

}  // namespace vemko
