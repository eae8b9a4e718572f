// Compiled with -mavx2: 32-byte vectors. It takes a plain pointer and uses nothing of the
// standard library, so no inline function the linker shares with other files is built here
// with instructions the processor may lack.
#include "core/cd_parity_avx2.h"

#include "core/cd_parity_kernel.h"

namespace nerit {

void ComputeCdParityAvx2(std::uint8_t* sector) {
    ParityKernel<32>::Compute(sector);
}

}  // namespace nerit
