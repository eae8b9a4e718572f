// The P and Q parity of a raw Mode 1 sector, written once for any vector width: each file
// that includes it builds it for the instruction set it is compiled for (see cd_parity.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/cd_sector_layout.h"
#include "core/iso9660.h"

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
// the top bit falls out, an XOR with 0x1D (the polynomial's low bits): that runs on every byte
// of a vector at once, without a branch, so every codeword of a kind advances in the same few
// instructions, both planes included; the last division by alpha + 1 is done the same way,
// as a multiplication by its inverse.
//
// Everything here has internal linkage on purpose: the including files are compiled for
// different instruction sets, and the linker must not merge one's copies into another's.
// For the same reason the code uses no templates of the standard library.

namespace nerit {
namespace {

constexpr std::uint8_t kParityReduction = 0x1D;

constexpr std::uint8_t ScalarTimesAlpha(std::uint8_t byte) {
    const unsigned value = byte;
    return static_cast<std::uint8_t>((value << 1U) ^
                                     ((value & 0x80U) != 0 ? kParityReduction : 0U));
}

// The y with alpha y + y = 1: division by alpha + 1 is multiplication by it.
constexpr std::uint8_t InverseOfAlphaPlusOne() {
    std::uint8_t y = 1;
    while (static_cast<std::uint8_t>(ScalarTimesAlpha(y) ^ y) != 1) {
        ++y;
    }
    return y;
}

// The covered field seen as 16-bit words, each word's two bytes in separate codewords.
constexpr std::size_t kPlanes = 2;

// P: 43 columns of 24 words (the field from the header up to P is 24 rows of 43 words);
// each column's parity words follow as two more rows.
constexpr std::size_t kPColumns = 43;
constexpr std::size_t kPRows = 24;
constexpr std::size_t kPRowBytes = kPColumns * kPlanes;

// Q: 26 diagonals of 43 words over the field and the P parity (1118 words); word m of
// diagonal d is word (43 d + 44 m) mod 1118, which is word m of row (d + m) mod 26 when the
// words are seen as 26 rows of 43: diagonal d runs down column m from row d, wrapping round
// to row 0. So the columns, transposed into rows and each written twice in a row (rows 0 to
// 25, then 0 to 25 again), give step m's words of every diagonal as one run: 26 words from
// word m mod 26 of transposed row m.
constexpr std::size_t kQDiagonals = 26;
constexpr std::size_t kQLength = 43;
constexpr std::size_t kQRows = kPRows + 2;
constexpr std::size_t kQRowBytes = kQDiagonals * kPlanes;
constexpr std::size_t kTransposedRowBytes = 2 * kQRows * kPlanes;

static_assert(kPRows * kPRowBytes == cd::kPParityOffset - cd::kParityCoveredOffset);
static_assert(2 * kPRowBytes == cd::kPParityLength);
static_assert(kQRows * kPColumns * kPlanes == cd::kQParityOffset - cd::kParityCoveredOffset);
static_assert(2 * kQRowBytes == cd::kQParityLength);

// Transposition works on blocks of 8 x 8 words, one block row to a 16-byte part of a vector.
constexpr std::size_t kBlockWords = 8;
constexpr std::size_t kBlockBytes = kBlockWords * sizeof(std::uint16_t);
constexpr std::size_t kColumnBlocks = (kPColumns + kBlockWords - 1) / kBlockWords;
constexpr std::size_t kRowBlocks = (kQRows + kBlockWords - 1) / kBlockWords;
constexpr std::size_t kTransposedRows = kColumnBlocks * kBlockWords;
// The last row block's second copy runs on into the next transposed row (or past the last).
constexpr std::size_t kTransposedBytes = kTransposedRows * kTransposedRowBytes + kBlockBytes;
static_assert(kTransposedRows >= kQLength);

// Element i of the interleaving of two vectors' low or high halves, Size words at a time from
// each in turn, within each 16-byte part; indices from `words` on pick from the second vector.
constexpr int InterleavedIndex(std::size_t words, std::size_t size, bool high, std::size_t i) {
    const std::size_t part = i / kBlockWords * kBlockWords;
    const std::size_t from = high ? kBlockWords / 2 : 0;
    const std::size_t group = i % kBlockWords / (2 * size);
    const std::size_t within = i % (2 * size);
    const std::size_t second = within < size ? 0 : words;
    return static_cast<int>(second + part + from + group * size + within % size);
}

template <std::size_t Width>
struct ParityKernel {
    // Typedefs, not aliases: GCC drops a dependent vector_size from an alias.
    typedef std::uint8_t Lane __attribute__((vector_size(Width)));       // NOLINT
    typedef std::int8_t SignedLane __attribute__((vector_size(Width)));  // NOLINT
    typedef std::uint16_t Words __attribute__((vector_size(Width)));     // NOLINT
    static constexpr std::size_t kWords = Width / sizeof(std::uint16_t);
    // 16-byte parts of a vector, so 8 x 8 blocks transposed side by side.
    static constexpr std::size_t kParts = Width / kBlockBytes;
    static constexpr std::size_t kColumnGroups = (kColumnBlocks + kParts - 1) / kParts;

    template <std::size_t Bytes>
    static constexpr std::size_t kLanesFor = (Bytes + Width - 1) / Width;

    // ComputeCodewords reads whole lanes, so the last lane of a row runs on past its end, into
    // codewords it then drops. Loading only a row's bytes would assemble the last lane on the
    // stack, and the processor would stall on every such load.
    static_assert(cd::kParityCoveredOffset + (kPRows - 1) * kPRowBytes +
                      kLanesFor<kPRowBytes> * Width <=
                  iso::kRawSectorSize);
    static_assert((kQLength - 1) * kTransposedRowBytes + (kQRows - 1) * kPlanes +
                      kLanesFor<kQRowBytes> * Width <=
                  kTransposedBytes);
    // The transposition's loads also take whole vectors of every row.
    static_assert(cd::kParityCoveredOffset + (kQRows - 1) * kPRowBytes + kColumnGroups * Width <=
                  iso::kRawSectorSize);

    // Times alpha in every byte: doubled, and reduced where the top bit (the sign) was set.
    static Lane TimesAlpha(Lane bytes) {
        const Lane carried = reinterpret_cast<Lane>(reinterpret_cast<SignedLane>(bytes) < 0);
        return (bytes + bytes) ^ (carried & kParityReduction);
    }

    // The sum of bytes * alpha^k over the set bits k of the inverse of alpha + 1.
    static Lane DivideByAlphaPlusOne(Lane bytes) {
        constexpr std::uint8_t kInverse = InverseOfAlphaPlusOne();
        Lane product{};
#pragma GCC unroll 8
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (((kInverse >> bit) & 1U) != 0) {
                product ^= bytes;
            }
            bytes = TimesAlpha(bytes);
        }
        return product;
    }

    // The parity of `Bytes` codewords side by side over `Rows` rows, row r at rowAt(r),
    // codeword i's byte of a row at the row's byte i; their parity bytes go to p[i] and q[i].
    // The accumulators are locals of a fully unrolled loop, so they stay in vector registers
    // and the codewords of every lane advance side by side.
    template <std::size_t Bytes, std::size_t Rows, class RowAt>
    static void ComputeCodewords(const RowAt& rowAt, std::uint8_t* p, std::uint8_t* q) {
        constexpr std::size_t kLanes = kLanesFor<Bytes>;
        Lane a[kLanes] = {};
        Lane b[kLanes] = {};
        for (std::size_t row = 0; row < Rows; ++row) {
            const std::uint8_t* bytes = rowAt(row);
#pragma GCC unroll 8
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                Lane word;
                std::memcpy(&word, bytes + lane * Width, Width);
                a[lane] = TimesAlpha(a[lane] ^ word);
                b[lane] ^= word;
            }
        }
        // Whole lanes are worked out, but only the codewords' bytes are stored.
        std::uint8_t pBytes[kLanes * Width];
        std::uint8_t qBytes[kLanes * Width];
#pragma GCC unroll 8
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const Lane pLane = DivideByAlphaPlusOne(TimesAlpha(a[lane]) ^ b[lane]);
            const Lane qLane = pLane ^ b[lane];
            std::memcpy(pBytes + lane * Width, &pLane, Width);
            std::memcpy(qBytes + lane * Width, &qLane, Width);
        }
        std::memcpy(p, pBytes, Bytes);
        std::memcpy(q, qBytes, Bytes);
    }

    static void ComputeP(const std::uint8_t* covered, std::uint8_t* parity) {
        ComputeCodewords<kPRowBytes, kPRows>(
            [covered](std::size_t row) { return covered + row * kPRowBytes; }, parity,
            parity + kPRowBytes);
    }

    template <std::size_t Size, bool High, std::size_t... I>
    static Words Interleave(Words first, Words second, std::index_sequence<I...>) {
        return __builtin_shufflevector(first, second, InterleavedIndex(kWords, Size, High, I)...);
    }

    template <std::size_t Size, bool High>
    static Words Interleave(Words first, Words second) {
        return Interleave<Size, High>(first, second, std::make_index_sequence<kWords>());
    }

    // Rows become columns, in every 16-byte part: three rounds of interleaving, words, pairs,
    // then quadruples.
    static void Transpose(const Words (&rows)[kBlockWords], Words (&columns)[kBlockWords]) {
        Words pairs[kBlockWords];
        Words quads[kBlockWords];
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
        for (std::size_t i = 0; i < kBlockWords / 2; ++i) {
            columns[2 * i] = Interleave<4, false>(quads[i], quads[i + 4]);
            columns[2 * i + 1] = Interleave<4, true>(quads[i], quads[i + 4]);
        }
    }

    // One row block of kParts column blocks: 8 rows of the field in, their columns out to
    // the transposed rows, each twice.
    static void TransposeBlocks(const std::uint8_t* covered, std::size_t columnGroup,
                                std::size_t rowBlock, std::uint8_t* transposed) {
        Words rows[kBlockWords] = {};
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kBlockWords; ++i) {
            if (const std::size_t row = rowBlock * kBlockWords + i; row < kQRows) {
                std::memcpy(&rows[i], covered + row * kPRowBytes + columnGroup * Width, Width);
            }
        }
        Words columns[kBlockWords];
        Transpose(rows, columns);
#pragma GCC unroll 8
        for (std::size_t part = 0; part < kParts; ++part) {
            const std::size_t columnBlock = columnGroup * kParts + part;
            if (columnBlock >= kColumnBlocks) {
                break;
            }
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kBlockWords; ++i) {
                const auto* column = reinterpret_cast<const std::uint8_t*>(&columns[i]);
                std::uint8_t* row = transposed +
                                    (columnBlock * kBlockWords + i) * kTransposedRowBytes +
                                    rowBlock * kBlockBytes;
                std::memcpy(row, column + part * kBlockBytes, kBlockBytes);
                std::memcpy(row + kQRows * kPlanes, column + part * kBlockBytes, kBlockBytes);
            }
        }
    }

    static void TransposeColumns(const std::uint8_t* covered, std::uint8_t* transposed) {
        for (std::size_t columnGroup = 0; columnGroup < kColumnGroups; ++columnGroup) {
            // The last row block first: its junk rows past 26 fall where the second copies go.
            TransposeBlocks(covered, columnGroup, kRowBlocks - 1, transposed);
#pragma GCC unroll 8
            for (std::size_t rowBlock = 0; rowBlock + 1 < kRowBlocks; ++rowBlock) {
                TransposeBlocks(covered, columnGroup, rowBlock, transposed);
            }
        }
    }

    static void ComputeQ(const std::uint8_t* covered, std::uint8_t* parity) {
        std::uint8_t transposed[kTransposedBytes];
        TransposeColumns(covered, transposed);
        const std::uint8_t* rows = transposed;
        ComputeCodewords<kQRowBytes, kQLength>(
            [rows](std::size_t m) {
                return rows + m * kTransposedRowBytes + (m % kQRows) * kPlanes;
            },
            parity, parity + kQRowBytes);
    }

    static void Compute(std::uint8_t* sector) {
        const std::uint8_t* covered = sector + cd::kParityCoveredOffset;
        ComputeP(covered, sector + cd::kPParityOffset);
        ComputeQ(covered, sector + cd::kQParityOffset);
    }
};

}  // namespace
}  // namespace nerit
