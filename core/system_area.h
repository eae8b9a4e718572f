// The system area (sectors 0 to 15) as the source image holds it, and what it carries: nothing,
// a master boot record, an MBR in front of a GPT, or data of another kind; the layouts of both
// partition tables, whose addresses count 512-byte blocks.
#pragma once

#include <array>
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
inline constexpr std::uint32_t kBlockBytes = 512;
inline constexpr std::uint32_t kBlocksPerSector = 4;  // of 2048 bytes
// Within a partition entry.
inline constexpr std::size_t kEntryStatus = 0;
inline constexpr std::size_t kEntryChsStart = 1;
inline constexpr std::size_t kEntryType = 4;
inline constexpr std::size_t kEntryChsEnd = 5;
inline constexpr std::size_t kEntryStart = 8;
inline constexpr std::size_t kEntryBlocks = 12;
inline constexpr std::size_t kChsLength = 3;
// The geometry isohybrid and xorriso give the CHS fields.
inline constexpr std::uint32_t kHybridHeads = 64;
inline constexpr std::uint32_t kHybridSectorsPerTrack = 32;
// Boot code that loads the El Torito boot image from a disk finds it here: isohybrid MBRs store
// its 512-byte block address, GRUB's hybrid MBR that address plus 4 (64 bits, little-endian).
inline constexpr std::size_t kBootImageAddress = 0x1B0;
// The GPT header sits in the second 512-byte block.
inline constexpr std::size_t kGptHeader = 512;
inline constexpr std::string_view kGptSignature = "EFI PART";
// An Apple partition map's first entry follows the block of its driver descriptor ("ER").
inline constexpr std::size_t kApmEntry = 2048;
inline constexpr std::string_view kApmSignature = "PM";
}  // namespace mbr

namespace gpt {
// Within the header.
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kHeaderCrc = 16;
inline constexpr std::size_t kMyLba = 24;
inline constexpr std::size_t kAlternateLba = 32;
inline constexpr std::size_t kFirstUsableLba = 40;
inline constexpr std::size_t kLastUsableLba = 48;
inline constexpr std::size_t kEntriesLba = 72;
inline constexpr std::size_t kEntryCount = 80;
inline constexpr std::size_t kEntrySize = 84;
inline constexpr std::size_t kEntriesCrc = 88;
inline constexpr std::size_t kMinHeaderSize = 92;
// Within an entry.
inline constexpr std::size_t kEntryTypeGuid = 0;
inline constexpr std::size_t kGuidLength = 16;
inline constexpr std::size_t kEntryFirstLba = 32;
inline constexpr std::size_t kEntryLastLba = 40;  // inclusive
inline constexpr std::size_t kEntryName = 56;
inline constexpr std::size_t kEntryNameLength = 72;  // UTF-16LE
inline constexpr std::size_t kMinEntrySize = 128;
}  // namespace gpt

struct MbrPartition {
    std::uint8_t status = 0;
    std::uint8_t type = 0;
    std::uint32_t start = 0;  // 512-byte blocks
    std::uint32_t blocks = 0;

    bool Empty() const { return type == 0 && start == 0 && blocks == 0; }
};

// The four primary entries of a master boot record (the first 512 bytes given).
std::array<MbrPartition, mbr::kPartitionCount> ReadMbrPartitions(std::span<const std::uint8_t> mbr);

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
