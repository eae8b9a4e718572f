/*
 * A table-driven CRC-32: a 256-entry table built at compile time holds each byte value's
 * remainder, and Crc32 folds one byte per step through it.
 */
#include "core/crc32.h"

#include <array>

namespace nerit {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320U;

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte) {
        std::uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Eight shifts, one per bit, give that byte's remainder; each XORs in the polynomial
            // when the bit shifted out is set.
            value = (value & 1U) != 0 ? (value >> 1U) ^ kPolynomial : value >> 1U;
        }
        table[byte] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const std::uint8_t byte : bytes) {
        crc = kTable[(crc ^ byte) & 0xFFU] ^ (crc >> 8U);
    }
    // Inverted at the end, so an empty span gives 0.
    return ~crc;
}

}  // namespace nerit
