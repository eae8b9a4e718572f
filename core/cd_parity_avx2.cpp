// Compiled with -mavx2: 32-byte vectors.
#include "core/cd_parity_avx2.h"
#include "core/cd_parity_kernel.h"

namespace nerit {

void ComputeCdParityAvx2(std::span<std::uint8_t, iso::kRawSectorSize> sector) {
    ParityKernel<32>::Compute(sector.data());
}

}  // namespace nerit
