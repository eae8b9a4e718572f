// The parity computation built for AVX2's 32-byte vectors, in a file of its own compiled for
// them; only called when the processor has AVX2. sector points at a whole raw sector.
#pragma once

#include <cstdint>

namespace nerit {

void ComputeCdParityAvx2(std::uint8_t* sector);

}  // namespace nerit
