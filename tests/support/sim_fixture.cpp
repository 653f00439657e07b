/*
 * Gives every test a fresh simulated board behind the port, and lets it then change the chip, the
 * faults and the code memory.
 */
#include "sim_fixture.h"

#include "board/sim_options.h"

namespace vemko::test {

void SimTest::SetUp() {
  VemkoTest::SetUp();
  board = SimBoard(SimChip::C2051);
  UsePort(&board, 0x378);
  TakePortProblem();
}

void SimTest::TearDown() {
  TakePortProblem();
  VemkoTest::TearDown();
}

void SimTest::UseChip(const std::string& type) {
  SimChip chip;
  ASSERT_TRUE(ParseSimChip(type, chip)) << type;
  board.InsertChip(chip);
}

void SimTest::UseFault(const std::string& fault) {
  ASSERT_TRUE(board.AddFault(fault)) << fault;
}

void SimTest::FillChip(const std::vector<uint8_t>& bytes, uint16_t at) {
  // Bytes that would land at or beyond kSimMaxSize are dropped without an error.
  for (size_t i = 0; i < bytes.size() && at + i < kSimMaxSize; ++i)
    board.Flash()[at + i] = bytes[i];
}

}  // namespace vemko::test
