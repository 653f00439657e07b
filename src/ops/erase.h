// Erase and blank check.
#pragma once
namespace vemko {

void EraseAndBlankCheck();

}  // namespace vemko
