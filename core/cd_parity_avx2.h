// The parity computation built for AVX2's 32-byte vectors, in a file of its own compiled for
// them; only called when the processor has AVX2.
#pragma once

#include <cstdint>
#include <span>

#include "core/iso9660.h"

namespace nerit {

void ComputeCdParityAvx2(std::span<std::uint8_t, iso::kRawSectorSize> sector);

}  // namespace nerit
