// The CRC-32 of IEEE 802.3 (reflected polynomial EDB88320h, initial and final value all ones),
// which GUID partition tables use for their header and entry array.
#pragma once

#include <cstdint>
#include <span>

namespace nerit {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace nerit
