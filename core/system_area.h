// The system area (sectors 0 to 15) as the source image holds it, and what it carries: nothing,
// a master boot record, an MBR in front of a GPT, or data of another kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nerit {

namespace mbr {
inline constexpr std::size_t kPartitionTable = 446;
inline constexpr std::size_t kPartitionEntryLength = 16;
inline constexpr std::size_t kPartitionCount = 4;
inline constexpr std::size_t kSignature = 510;
inline constexpr std::uint8_t kSignature55 = 0x55;
inline constexpr std::uint8_t kSignatureAA = 0xAA;
// The GPT header sits in the second 512-byte block.
inline constexpr std::size_t kGptHeader = 512;
inline constexpr std::string_view kGptSignature = "EFI PART";
}  // namespace mbr

enum class SystemAreaKind : std::uint8_t { kNone, kMbr, kGpt, kData };

struct SystemArea {
    std::vector<std::uint8_t> bytes;  // 32 KiB, or empty when the container does not hold them
    SystemAreaKind kind = SystemAreaKind::kNone;
};

// All zero: none. 55h AAh at byte 510 with a partition entry: an MBR, a GPT when the GPT
// header's signature follows at byte 512 (whether the MBR is protective, an EEh entry, or a
// hybrid one as xorriso's -isohybrid-gpt-basdat writes). Anything else is data.
SystemAreaKind ClassifySystemArea(std::span<const std::uint8_t> bytes);
std::string_view SystemAreaKindName(SystemAreaKind kind);

}  // namespace nerit
