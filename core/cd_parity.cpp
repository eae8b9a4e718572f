#include "core/cd_parity.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "core/cd_sector_layout.h"

// The arithmetic: GF(2^8) as ECMA-130 defines it. Bytes are polynomials over GF(2) modulo
// x^8 + x^4 + x^3 + x^2 + 1 and add with XOR; alpha = x (the byte 0x02) generates the field.
//
// A P or Q codeword holds k bytes d_0 .. d_(k-1), then two parity bytes p and q: n = k + 2
// bytes v_0 .. v_(n-1), valid when both syndromes vanish,
//     S0 = sum of v_i = 0   and   S1 = sum of v_i alpha^(n-1-i) = 0.
// With A = sum of d_i alpha^(k-i) and B = sum of d_i these read B + p + q = 0 and
// alpha A + alpha p + q = 0, so
//     p = (alpha A + B) / (alpha + 1)   and   q = p + B.
// Horner's rule builds A as A <- alpha (A + d). Multiplying by alpha is a shift left and, when
// the top bit falls out, an XOR with 0x1D (the polynomial's low bits): that runs on sixteen
// bytes of a vector at once, without a branch, so every codeword of a kind advances in the
// same few instructions, both planes included. Only the last division by alpha + 1 goes
// through a table.

namespace nerit {

namespace {

// Sixteen bytes side by side; GCC and Clang lower this to the machine's vector registers.
using Lane = std::uint8_t __attribute__((vector_size(16)));
using SignedLane = std::int8_t __attribute__((vector_size(16)));
constexpr std::uint8_t kReduction = 0x1D;

// Times alpha in every byte: doubled, and reduced where the top bit (the sign) was set.
inline Lane TimesAlpha(Lane bytes) {
    const auto carried = reinterpret_cast<Lane>(reinterpret_cast<SignedLane>(bytes) < 0);
    return (bytes + bytes) ^ (carried & kReduction);
}

constexpr std::uint8_t TimesAlpha(std::uint8_t byte) {
    const unsigned value = byte;
    return static_cast<std::uint8_t>((value << 1U) ^ ((value & 0x80U) != 0 ? kReduction : 0U));
}

// Division by alpha + 1: the inverse of y -> alpha y + y, which is one-to-one.
constexpr std::array<std::uint8_t, 256> MakeDivisionTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t y = 0; y < 256; ++y) {
        const auto byte = static_cast<std::uint8_t>(y);
        table[static_cast<std::uint8_t>(TimesAlpha(byte) ^ byte)] = byte;
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kDivideByAlphaPlusOne = MakeDivisionTable();

// The parity of `Bytes` codewords side by side over `Rows` rows `stride` bytes apart,
// codeword i's byte of a row at the row's byte i; their parity bytes go to p[i] and q[i]. The
// accumulators are locals of a fully unrolled loop, so they stay in vector registers and the
// codewords of every lane advance side by side.
template <std::size_t Bytes, std::size_t Rows>
void ComputeCodewords(const std::uint8_t* rows, std::size_t stride, std::uint8_t* p,
                      std::uint8_t* q) {
    constexpr std::size_t kLanes = (Bytes + sizeof(Lane) - 1) / sizeof(Lane);
    constexpr std::size_t kLastLaneBytes = Bytes - (kLanes - 1) * sizeof(Lane);
    std::array<Lane, kLanes> a{};
    std::array<Lane, kLanes> b{};
    for (std::size_t row = 0; row < Rows; ++row) {
        const std::uint8_t* bytes = rows + row * stride;
#pragma GCC unroll 8
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            Lane word{};
            std::memcpy(&word, bytes + lane * sizeof(Lane),
                        lane + 1 < kLanes ? sizeof(Lane) : kLastLaneBytes);
            a[lane] = TimesAlpha(a[lane] ^ word);
            b[lane] ^= word;
        }
    }
    std::array<std::uint8_t, kLanes * sizeof(Lane)> dividend{};
    std::array<std::uint8_t, kLanes * sizeof(Lane)> sum{};
#pragma GCC unroll 8
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const Lane value = TimesAlpha(a[lane]) ^ b[lane];
        std::memcpy(dividend.data() + lane * sizeof(Lane), &value, sizeof(Lane));
        std::memcpy(sum.data() + lane * sizeof(Lane), &b[lane], sizeof(Lane));
    }
    for (std::size_t i = 0; i < Bytes; ++i) {
        p[i] = kDivideByAlphaPlusOne[dividend[i]];
        q[i] = static_cast<std::uint8_t>(p[i] ^ sum[i]);
    }
}

// The covered field seen as 16-bit words, each word's two bytes in separate codewords.
constexpr std::size_t kPlanes = 2;

// P: 43 columns of 24 words (the field from the header up to P is 24 rows of 43 words);
// each column's parity words follow as two more rows.
constexpr std::size_t kPColumns = 43;
constexpr std::size_t kPRows = 24;
constexpr std::size_t kPRowBytes = kPColumns * kPlanes;

// Q: 26 diagonals of 43 words over the field and the P parity (1118 words); word m of
// diagonal d is word (43 d + 44 m) mod 1118.
constexpr std::size_t kQDiagonals = 26;
constexpr std::size_t kQLength = 43;
constexpr std::size_t kQWords = (kPRows + 2) * kPColumns;
constexpr std::size_t kQRowBytes = kQDiagonals * kPlanes;

static_assert(kPRows * kPRowBytes == cd::kPParityOffset - cd::kParityCoveredOffset);
static_assert(2 * kPRowBytes == cd::kPParityLength);
static_assert(kQWords * kPlanes == cd::kQParityOffset - cd::kParityCoveredOffset);
static_assert(2 * kQRowBytes == cd::kQParityLength);

// Byte offsets, from the covered field's start, of word m of every diagonal, row by row.
constexpr std::array<std::uint16_t, kQLength * kQDiagonals> MakeDiagonalOffsets() {
    std::array<std::uint16_t, kQLength * kQDiagonals> offsets{};
    for (std::size_t m = 0; m < kQLength; ++m) {
        for (std::size_t d = 0; d < kQDiagonals; ++d) {
            const std::size_t word = (kPColumns * d + (kPColumns + 1) * m) % kQWords;
            offsets[m * kQDiagonals + d] = static_cast<std::uint16_t>(word * kPlanes);
        }
    }
    return offsets;
}
constexpr auto kDiagonalOffsets = MakeDiagonalOffsets();

void ComputeP(const std::uint8_t* covered, std::uint8_t* parity) {
    ComputeCodewords<kPRowBytes, kPRows>(covered, kPRowBytes, parity, parity + kPRowBytes);
}

void ComputeQ(const std::uint8_t* covered, std::uint8_t* parity) {
    // Gathered first, a 16-bit word at a time, so that each step reads one row.
    std::array<std::uint8_t, kQLength * kQRowBytes> rows;
    for (std::size_t i = 0; i < kDiagonalOffsets.size(); ++i) {
        std::memcpy(rows.data() + i * kPlanes, covered + kDiagonalOffsets[i], kPlanes);
    }
    ComputeCodewords<kQRowBytes, kQLength>(rows.data(), kQRowBytes, parity, parity + kQRowBytes);
}

}  // namespace

void ComputeCdParity(std::span<std::uint8_t, iso::kRawSectorSize> sector) {
    std::uint8_t* covered = sector.data() + cd::kParityCoveredOffset;
    ComputeP(covered, sector.data() + cd::kPParityOffset);
    ComputeQ(covered, sector.data() + cd::kQParityOffset);
}

}  // namespace nerit
