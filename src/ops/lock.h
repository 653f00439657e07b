// The batch letter X: lock the chip as ProtectionMode says.
#pragma once
namespace vemko {

void LockMcu();

}  // namespace vemko
