#include "core/cd_edc_folding.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Folding, after Gopal et al., "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ"
// (Intel, 2009), in the bit-reflected form a least-significant-bit-first CRC needs: a 128-bit
// block at distance D bits ahead of the rest is replaced by the carry-less products of its
// halves with x^(D+32) and x^(D-32) mod P, which keeps the remainder modulo P unchanged; at the
// end 128 bits shrink to 64, to 32, and a Barrett reduction gives the remainder. A constant
// for x^n is reflect32(x^n mod P) << 1: reflected operands leave their product one bit short.

namespace nerit {

namespace {

// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, most significant coefficient first.
constexpr std::uint64_t kEdcPolynomial = 0x18001801B;

constexpr std::uint64_t Reflect(std::uint64_t value, int bits) {
    std::uint64_t reflected = 0;
    for (int bit = 0; bit < bits; ++bit) {
        reflected |= ((value >> bit) & 1U) << (bits - 1 - bit);
    }
    return reflected;
}

constexpr std::uint64_t PowerModulo(std::uint64_t polynomial, int power) {
    std::uint64_t remainder = 1;
    for (int step = 0; step < power; ++step) {
        remainder <<= 1U;
        if ((remainder >> 32U) != 0) {
            remainder ^= polynomial;
        }
    }
    return remainder;
}

constexpr std::uint64_t FoldConstant(std::uint64_t polynomial, int power) {
    return Reflect(PowerModulo(polynomial, power), 32) << 1U;
}

// floor(x^64 / P), 33 bits, reflected: Barrett's estimate of the quotient.
constexpr std::uint64_t BarrettConstant(std::uint64_t polynomial) {
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    for (int bit = 64; bit >= 0; --bit) {
        remainder = remainder << 1U | (bit == 64 ? 1U : 0U);
        if ((remainder >> 32U) != 0) {
            quotient |= std::uint64_t{1} << bit;
            remainder ^= polynomial;
        }
    }
    return Reflect(quotient, 33);
}

// Blocks folded side by side, so that the multiplier's latency is hidden behind the others.
constexpr int kLanes = 8;

struct FoldConstants {
    std::uint64_t byFour[2];   // 512 bits ahead: x^(512+32), x^(512-32)
    std::uint64_t byLanes[2];  // kLanes blocks ahead
    std::uint64_t byOne[2];    // 128 bits ahead: x^(128+32), x^(128-32)
    std::uint64_t toThirtyTwo;
    std::uint64_t barrett[2];  // the polynomial reflected, the quotient estimate
};

constexpr FoldConstants MakeConstants(std::uint64_t polynomial) {
    return {
        {FoldConstant(polynomial, 4 * 128 + 32), FoldConstant(polynomial, 4 * 128 - 32)},
        {FoldConstant(polynomial, kLanes * 128 + 32), FoldConstant(polynomial, kLanes * 128 - 32)},
        {FoldConstant(polynomial, 128 + 32), FoldConstant(polynomial, 128 - 32)},
        FoldConstant(polynomial, 64),
        {Reflect(polynomial, 33), BarrettConstant(polynomial)}};
}

// The derivation gives the published constants of the Ethernet CRC-32.
constexpr FoldConstants kEthernet = MakeConstants(0x104C11DB7);
static_assert(kEthernet.byFour[0] == 0x154442BD4 && kEthernet.byFour[1] == 0x1C6E41596);
static_assert(kEthernet.byOne[0] == 0x1751997D0 && kEthernet.byOne[1] == 0x0CCAA009E);
static_assert(kEthernet.toThirtyTwo == 0x163CD6124);
static_assert(kEthernet.barrett[0] == 0x1DB710641 && kEthernet.barrett[1] == 0x1F7011641);

constexpr FoldConstants kEdc = MakeConstants(kEdcPolynomial);

}  // namespace

#if defined(__x86_64__)

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kLaneBlocks = kLanes * kBlock;

#define NERIT_PCLMUL __attribute__((target("pclmul,sse4.1")))
#define NERIT_WIDE __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

NERIT_PCLMUL __m128i Pair(std::uint64_t low, std::uint64_t high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

NERIT_PCLMUL __m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The block moved `constants` ahead and added to the block there.
NERIT_PCLMUL __m128i Fold(__m128i block, __m128i constants, __m128i there) {
    const __m128i low = _mm_clmulepi64_si128(block, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(block, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), there);
}

NERIT_PCLMUL std::uint32_t Reduce(__m128i block) {
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i byOne = Pair(kEdc.byOne[0], kEdc.byOne[1]);
    // 128 bits to 64, then to 32 (and 32 more to reduce).
    __m128i folded =
        _mm_xor_si128(_mm_clmulepi64_si128(block, byOne, 0x10), _mm_srli_si128(block, 8));
    const __m128i low = _mm_and_si128(folded, mask32);
    folded = _mm_xor_si128(_mm_srli_si128(folded, 4),
                           _mm_clmulepi64_si128(low, Pair(kEdc.toThirtyTwo, 0), 0x00));
    // Barrett: the quotient's estimate times the polynomial, taken off.
    const __m128i barrett = Pair(kEdc.barrett[0], kEdc.barrett[1]);
    __m128i estimate = _mm_clmulepi64_si128(_mm_and_si128(folded, mask32), barrett, 0x10);
    estimate = _mm_clmulepi64_si128(_mm_and_si128(estimate, mask32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(folded, estimate), 1));
}

// The main loop, kLanes blocks a step, over whole steps from at on: returns where it stopped.
NERIT_PCLMUL const std::uint8_t* FoldLanes(std::uint32_t crc, const std::uint8_t* at,
                                           const std::uint8_t* end, __m128i (&lanes)[kLanes]) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        lanes[lane] = Load(at + lane * kBlock);
    }
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
    at += kLaneBlocks;
    const __m128i byLanes = Pair(kEdc.byLanes[0], kEdc.byLanes[1]);
    for (; end - at >= static_cast<std::ptrdiff_t>(kLaneBlocks); at += kLaneBlocks) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            lanes[lane] = Fold(lanes[lane], byLanes, Load(at + lane * kBlock));
        }
    }
    return at;
}

NERIT_WIDE __m256i LoadPair(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The same with two lanes to a 256-bit register, where the processor multiplies both halves
// in one instruction.
NERIT_WIDE const std::uint8_t* FoldLanesWide(std::uint32_t crc, const std::uint8_t* at,
                                             const std::uint8_t* end, __m128i (&lanes)[kLanes]) {
    constexpr std::size_t kPairs = kLanes / 2;
    __m256i pairs[kPairs];
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
        pairs[pair] = LoadPair(at + pair * 2 * kBlock);
    }
    pairs[0] = _mm256_xor_si256(
        pairs[0], _mm256_set_m128i(_mm_setzero_si128(), _mm_cvtsi32_si128(static_cast<int>(crc))));
    at += kLaneBlocks;
    const __m256i byLanes = _mm256_broadcastsi128_si256(Pair(kEdc.byLanes[0], kEdc.byLanes[1]));
    for (; end - at >= static_cast<std::ptrdiff_t>(kLaneBlocks); at += kLaneBlocks) {
        for (std::size_t pair = 0; pair < kPairs; ++pair) {
            const __m256i low = _mm256_clmulepi64_epi128(pairs[pair], byLanes, 0x00);
            const __m256i high = _mm256_clmulepi64_epi128(pairs[pair], byLanes, 0x11);
            pairs[pair] =
                _mm256_xor_si256(_mm256_xor_si256(low, high), LoadPair(at + pair * 2 * kBlock));
        }
    }
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
        lanes[2 * pair] = _mm256_castsi256_si128(pairs[pair]);
        lanes[2 * pair + 1] = _mm256_extracti128_si256(pairs[pair], 1);
    }
    return at;
}

NERIT_PCLMUL FoldedEdc FoldBlocks(std::uint32_t crc, std::span<const std::uint8_t> bytes,
                                  bool wide) {
    const std::size_t length = bytes.size() / kBlock * kBlock;
    const std::uint8_t* end = bytes.data() + length;
    __m128i lanes[kLanes];
    const std::uint8_t* at = wide ? FoldLanesWide(crc, bytes.data(), end, lanes)
                                  : FoldLanes(crc, bytes.data(), end, lanes);
    // Four lanes onto the other four, then one at a time.
    const __m128i byFour = Pair(kEdc.byFour[0], kEdc.byFour[1]);
    for (std::size_t lane = 0; lane < kLanes / 2; ++lane) {
        lanes[lane] = Fold(lanes[lane], byFour, lanes[lane + kLanes / 2]);
    }
    const __m128i byOne = Pair(kEdc.byOne[0], kEdc.byOne[1]);
    __m128i block = Fold(Fold(Fold(lanes[0], byOne, lanes[1]), byOne, lanes[2]), byOne, lanes[3]);
    for (; at < end; at += kBlock) {
        block = Fold(block, byOne, Load(at));
    }
    return {Reduce(block), length};
}

#undef NERIT_WIDE
#undef NERIT_PCLMUL

}  // namespace

std::optional<FoldedEdc> FoldCdEdcWith(EdcFolding folding, std::uint32_t crc,
                                       std::span<const std::uint8_t> bytes) {
    static const bool narrow =
        __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("sse4.1") != 0;
    static const bool wide =
        narrow && __builtin_cpu_supports("vpclmulqdq") != 0 && __builtin_cpu_supports("avx2") != 0;
    const bool isWide = folding == EdcFolding::kWide;
    if (!(isWide ? wide : narrow) || bytes.size() < kLaneBlocks) {
        return std::nullopt;
    }
    return FoldBlocks(crc, bytes, isWide);
}

std::optional<FoldedEdc> FoldCdEdc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    if (auto folded = FoldCdEdcWith(EdcFolding::kWide, crc, bytes)) {
        return folded;
    }
    return FoldCdEdcWith(EdcFolding::kNarrow, crc, bytes);
}

#else

std::optional<FoldedEdc> FoldCdEdcWith(EdcFolding, std::uint32_t, std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::optional<FoldedEdc> FoldCdEdc(std::uint32_t, std::span<const std::uint8_t>) {
    return std::nullopt;
}

#endif

}  // namespace nerit
