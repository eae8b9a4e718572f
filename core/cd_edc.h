// The error detection code (EDC) of a raw CD-ROM sector: a 32-bit CRC with the polynomial
// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, least significant bit first, initial value 0
// and no final inversion, stored little-endian after the data it covers.
#pragma once

#include <cstdint>
#include <span>

namespace nerit {

std::uint32_t CdEdc(std::span<const std::uint8_t> bytes);

}  // namespace nerit
