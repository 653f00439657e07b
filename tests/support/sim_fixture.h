// The test bench with the simulated board at 0x378 instead of the memory port: an AT89C2051,
// blank and unlocked, on the virtual clock.
#pragma once
#include <string>
#include <vector>

#include "board/sim_board.h"
#include "fixture.h"

namespace vemko::test {

class SimTest : public VemkoTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts a new, blank chip in the socket: "1051", "2051", "4051" or "none".
  void UseChip(const std::string& type);
  // "stuck:ADDR", "busy" or "noerase".
  void UseFault(const std::string& fault);
  // Puts bytes into the chip's code memory from address at (the rest stays as it was).
  void FillChip(const std::vector<uint8_t>& bytes, uint16_t at = 0);

  SimBoard board;
};

}  // namespace vemko::test
