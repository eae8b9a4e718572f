// The CD-ROM EDC by carry-less multiplication (PCLMULQDQ): sixteen bytes folded per
// multiplication instead of looked up byte by byte, for the processors that have it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nerit {

// The EDC of crc followed by the bytes' whole 16-byte blocks, and how many bytes those were;
// none when the processor cannot multiply carry-less or the bytes are too few to fold.
struct FoldedEdc {
    std::uint32_t crc;
    std::size_t bytes;
};
std::optional<FoldedEdc> FoldCdEdc(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace nerit
