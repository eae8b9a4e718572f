#include "core/cd_edc.h"

#include <array>
#include <cstddef>

#include "core/cd_edc_folding.h"

namespace nerit {

namespace {

// The polynomial with its bits reversed (bit 31 stands for x^0), as a CRC that shifts
// towards the least significant bit needs it; x^32 is implied.
constexpr std::uint32_t kReflectedPolynomial = 0xD8018001;

// Sixteen bytes a step ("slicing by 16"): table k gives the CRC of a byte followed by k zero
// bytes, so the sixteen bytes of a step are sixteen independent look-ups instead of a chain of
// sixteen dependent ones.
constexpr std::size_t kSlices = 16;
using SliceTables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr SliceTables MakeTables() {
    SliceTables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1U) ^ ((crc & 1U) != 0 ? kReflectedPolynomial : 0U);
        }
        tables[0][byte] = crc;
    }
    for (std::size_t slice = 1; slice < kSlices; ++slice) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[slice - 1][byte];
            tables[slice][byte] = (previous >> 8U) ^ tables[0][previous & 0xFFU];
        }
    }
    return tables;
}

constexpr SliceTables kTables = MakeTables();

std::uint32_t LoadLe32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8U |
           std::uint32_t{bytes[2]} << 16U | std::uint32_t{bytes[3]} << 24U;
}

// The table look-ups for four bytes that lie `after` bytes before the end of a step.
std::uint32_t SliceWord(std::uint32_t word, std::size_t after) {
    return kTables[after + 3][word & 0xFFU] ^ kTables[after + 2][(word >> 8U) & 0xFFU] ^
           kTables[after + 1][(word >> 16U) & 0xFFU] ^ kTables[after][word >> 24U];
}

// The EDC of crc followed by the bytes, by the tables.
std::uint32_t LookUpEdc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= kSlices; left -= kSlices, at += kSlices) {
        crc = SliceWord(crc ^ LoadLe32(at), 12) ^ SliceWord(LoadLe32(at + 4), 8) ^
              SliceWord(LoadLe32(at + 8), 4) ^ SliceWord(LoadLe32(at + 12), 0);
    }
    for (; left > 0; --left, ++at) {
        crc = (crc >> 8U) ^ kTables[0][(crc ^ *at) & 0xFFU];
    }
    return crc;
}

}  // namespace

std::uint32_t CdEdc(std::span<const std::uint8_t> bytes) {
    if (const auto folded = FoldCdEdc(0, bytes)) {
        return LookUpEdc(folded->crc, bytes.subspan(folded->bytes));
    }
    return LookUpEdc(0, bytes);
}

}  // namespace nerit
