#pragma once

namespace vemko {

void WriteBanner();
void WriteParameterEcho();

}  // namespace vemko
