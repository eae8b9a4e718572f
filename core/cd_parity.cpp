#include "core/cd_parity.h"

#include <array>

#include "core/cd_parity_avx2.h"
#include "core/cd_parity_kernel.h"

namespace nerit {

namespace {

void ComputePortable(std::span<std::uint8_t, iso::kRawSectorSize> sector) {
    ParityKernel<16>::Compute(sector.data());
}

#if defined(NERIT_PARITY_AVX2)
void ComputeAvx2(std::span<std::uint8_t, iso::kRawSectorSize> sector) {
    ComputeCdParityAvx2(sector.data());
}
#endif

}  // namespace

// The widest vectors first. (512-bit vectors do not pay: the codewords' few lanes then wait
// on each other's latency, and some processors split them in two anyway.)
std::span<const CdParityImplementation> CdParityImplementations() {
    static const auto implementations = [] {
        std::array<CdParityImplementation, 2> all{};
        std::size_t count = 0;
#if defined(NERIT_PARITY_AVX2)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") != 0) {
            all[count++] = {"avx2", ComputeAvx2};
        }
#endif
        all[count++] = {"portable", ComputePortable};
        return std::pair(all, count);
    }();
    return std::span(implementations.first).first(implementations.second);
}

void ComputeCdParity(std::span<std::uint8_t, iso::kRawSectorSize> sector) {
    static const auto compute = CdParityImplementations().front().compute;
    compute(sector);
}

}  // namespace nerit
