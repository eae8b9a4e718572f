#include "core/cd_parity.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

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

template <std::size_t Bytes>
constexpr std::size_t kLanesFor = (Bytes + sizeof(Lane) - 1) / sizeof(Lane);

// The bytes ComputeCodewords reads from a row's start: whole lanes, so the last lane of a row
// runs on past its end, into codewords it then drops. Loading only a row's bytes would
// assemble the last lane on the stack, and the processor would stall on every such load.
template <std::size_t Bytes>
constexpr std::size_t kRowReadLength = kLanesFor<Bytes> * sizeof(Lane);

// The parity of `Bytes` codewords side by side over `Rows` rows, row r at rowAt(r), codeword
// i's byte of a row at the row's byte i; their parity bytes go to p[i] and q[i]. The
// accumulators are locals of a fully unrolled loop, so they stay in vector registers and the
// codewords of every lane advance side by side.
template <std::size_t Bytes, std::size_t Rows, class RowAt>
void ComputeCodewords(const RowAt& rowAt, std::uint8_t* p, std::uint8_t* q) {
    constexpr std::size_t kLanes = kLanesFor<Bytes>;
    std::array<Lane, kLanes> a{};
    std::array<Lane, kLanes> b{};
    for (std::size_t row = 0; row < Rows; ++row) {
        const std::uint8_t* bytes = rowAt(row);
#pragma GCC unroll 8
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            Lane word;
            std::memcpy(&word, bytes + lane * sizeof(Lane), sizeof(Lane));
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
static_assert(cd::kParityCoveredOffset + (kPRows - 1) * kPRowBytes + kRowReadLength<kPRowBytes> <=
              iso::kRawSectorSize);

void ComputeP(const std::uint8_t* covered, std::uint8_t* parity) {
    ComputeCodewords<kPRowBytes, kPRows>(
        [covered](std::size_t row) { return covered + row * kPRowBytes; }, parity,
        parity + kPRowBytes);
}

// Word m of diagonal d is word m of row (d + m) mod 26 when the 1118 words are seen as 26
// rows of 43: diagonal d's words run down column m from row d, wrapping round to row 0. So
// the columns, transposed into rows and each written twice in a row (rows 0 to 25, then 0 to
// 25 again), give step m's words of every diagonal as one run: 26 words from word m mod 26
// of transposed row m.
using Words = std::uint16_t __attribute__((vector_size(16)));
constexpr std::size_t kBlockWords = sizeof(Words) / sizeof(std::uint16_t);
constexpr std::size_t kQRows = kPRows + 2;
constexpr std::size_t kTransposedRowBytes = 2 * kQRows * kPlanes;
// Whole 8 x 8 blocks: the columns past 43 and the rows past 26 they bring in are never read.
constexpr std::size_t kColumnBlocks = (kPColumns + kBlockWords - 1) / kBlockWords;
constexpr std::size_t kRowBlocks = (kQRows + kBlockWords - 1) / kBlockWords;
constexpr std::size_t kTransposedRows = kColumnBlocks * kBlockWords;
// The last row block's second copy runs on into the next transposed row (or past the last).
constexpr std::size_t kTransposedBytes =
    kTransposedRows * kTransposedRowBytes + kBlockWords * kPlanes;

static_assert(kTransposedRows >= kQLength);
static_assert(cd::kParityCoveredOffset + (kQRows - 1) * kPRowBytes +
                  kColumnBlocks * sizeof(Words) <=
              iso::kRawSectorSize);
static_assert((kQLength - 1) * kTransposedRowBytes + (kQRows - 1) * kPlanes +
                  kRowReadLength<kQRowBytes> <=
              kTransposedBytes);

// Element i of the interleaving of two vectors' low or high halves, Size words at a time
// from each in turn; indices from kBlockWords on pick from the second vector.
constexpr int InterleavedIndex(std::size_t size, bool high, std::size_t i) {
    const std::size_t from = high ? kBlockWords / 2 : 0;
    const std::size_t group = i / (2 * size);
    const std::size_t within = i % (2 * size);
    const std::size_t second = within < size ? 0 : kBlockWords;
    return static_cast<int>(second + from + group * size + within % size);
}

template <std::size_t Size, bool High, std::size_t... I>
Words Interleave(Words first, Words second, std::index_sequence<I...>) {
    return __builtin_shufflevector(first, second, InterleavedIndex(Size, High, I)...);
}

template <std::size_t Size, bool High>
Words Interleave(Words first, Words second) {
    return Interleave<Size, High>(first, second, std::make_index_sequence<kBlockWords>());
}

// Rows become columns: three rounds of interleaving, words, pairs, then quadruples.
std::array<Words, kBlockWords> Transpose(const std::array<Words, kBlockWords>& rows) {
    std::array<Words, kBlockWords> pairs{};
    std::array<Words, kBlockWords> quads{};
    std::array<Words, kBlockWords> columns{};
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kBlockWords; i += 2) {
        pairs[i] = Interleave<1, false>(rows[i], rows[i + 1]);
        pairs[i + 1] = Interleave<1, true>(rows[i], rows[i + 1]);
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kBlockWords; i += 4) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < 2; ++j) {
            quads[i + 2 * j] = Interleave<2, false>(pairs[i + j], pairs[i + j + 2]);
            quads[i + 2 * j + 1] = Interleave<2, true>(pairs[i + j], pairs[i + j + 2]);
        }
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < 4; ++i) {
        columns[2 * i] = Interleave<4, false>(quads[i], quads[i + 4]);
        columns[2 * i + 1] = Interleave<4, true>(quads[i], quads[i + 4]);
    }
    return columns;
}

void TransposeColumns(const std::uint8_t* covered, std::uint8_t* transposed) {
    for (std::size_t columnBlock = 0; columnBlock < kColumnBlocks; ++columnBlock) {
        // The last row block first: its junk rows past 26 fall where the second copies go.
#pragma GCC unroll 8
        for (std::size_t step = 0; step < kRowBlocks; ++step) {
            const std::size_t rowBlock = (step + kRowBlocks - 1) % kRowBlocks;
            std::array<Words, kBlockWords> rows{};
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kBlockWords; ++i) {
                if (const std::size_t row = rowBlock * kBlockWords + i; row < kQRows) {
                    std::memcpy(&rows[i], covered + row * kPRowBytes + columnBlock * sizeof(Words),
                                sizeof(Words));
                }
            }
            const std::array<Words, kBlockWords> columns = Transpose(rows);
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kBlockWords; ++i) {
                std::uint8_t* row = transposed +
                                    (columnBlock * kBlockWords + i) * kTransposedRowBytes +
                                    rowBlock * sizeof(Words);
                std::memcpy(row, &columns[i], sizeof(Words));
                std::memcpy(row + kQRows * kPlanes, &columns[i], sizeof(Words));
            }
        }
    }
}

void ComputeQ(const std::uint8_t* covered, std::uint8_t* parity) {
    std::array<std::uint8_t, kTransposedBytes> transposed;
    TransposeColumns(covered, transposed.data());
    const std::uint8_t* rows = transposed.data();
    ComputeCodewords<kQRowBytes, kQLength>(
        [rows](std::size_t m) { return rows + m * kTransposedRowBytes + (m % kQRows) * kPlanes; },
        parity, parity + kQRowBytes);
}

}  // namespace

void ComputeCdParity(std::span<std::uint8_t, iso::kRawSectorSize> sector) {
    std::uint8_t* covered = sector.data() + cd::kParityCoveredOffset;
    ComputeP(covered, sector.data() + cd::kPParityOffset);
    ComputeQ(covered, sector.data() + cd::kQParityOffset);
}

}  // namespace nerit
