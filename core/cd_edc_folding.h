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

// The two ways of folding: 128-bit multiplications, or two at a time where the processor has
// them (VPCLMULQDQ). FoldCdEdc takes the widest; this one is named so each can be checked,
// and gives none where the processor lacks it.
enum class EdcFolding : std::uint8_t { kNarrow, kWide };
std::optional<FoldedEdc> FoldCdEdcWith(EdcFolding folding, std::uint32_t crc,
                                       std::span<const std::uint8_t> bytes);

}  // namespace nerit
