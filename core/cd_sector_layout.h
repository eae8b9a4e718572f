// The layout of a raw 2352-byte CD-ROM sector in Mode 1 (ECMA-130 section 14) and in Mode 2
// Form 1 (CD-ROM XA), and the sector addresses in its header, named once for the encoders, the
// containers and the conversions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/iso9660.h"

namespace nerit::cd {

// The sync field, 00, ten bytes FF, 00.
inline constexpr std::size_t kSyncOffset = 0;
inline constexpr std::size_t kSyncLength = 12;
inline constexpr std::array<std::uint8_t, kSyncLength> kSyncPattern = {
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The header: the sector address in BCD minute, second and frame, then the mode.
inline constexpr std::size_t kHeaderOffset = 12;
inline constexpr std::size_t kMinuteOffset = 12;
inline constexpr std::size_t kSecondOffset = 13;
inline constexpr std::size_t kFrameOffset = 14;
inline constexpr std::size_t kModeOffset = 15;
inline constexpr std::size_t kHeaderLength = 4;
inline constexpr std::uint8_t kMode1 = 1;
inline constexpr std::uint8_t kMode2 = 2;

// Mode 1: user data, EDC, an intermediate field of zeros, P and Q parity.
inline constexpr std::size_t kUserDataOffset = iso::kMode1UserDataOffset;
inline constexpr std::size_t kUserDataLength = iso::kSectorSize;
inline constexpr std::size_t kEdcOffset = 2064;
inline constexpr std::size_t kEdcLength = 4;
inline constexpr std::size_t kZeroOffset = 2068;
inline constexpr std::size_t kZeroLength = 8;
inline constexpr std::size_t kPParityOffset = 2076;
inline constexpr std::size_t kPParityLength = 172;
inline constexpr std::size_t kQParityOffset = 2248;
inline constexpr std::size_t kQParityLength = 104;
static_assert(kHeaderOffset + kHeaderLength == kUserDataOffset);
static_assert(kUserDataOffset + kUserDataLength == kEdcOffset);
static_assert(kQParityOffset + kQParityLength == iso::kRawSectorSize);

// Mode 2 Form 1: a subheader (file number, channel, submode, coding information) written
// twice, user data, and an EDC over subheader and data; the P and Q parity of Mode 1 follow
// directly, computed with the header counted as zeros.
inline constexpr std::size_t kSubheaderOffset = 16;
inline constexpr std::size_t kSubheaderLength = 4;
inline constexpr std::size_t kSubheaderCopyOffset = 20;
inline constexpr std::size_t kForm1UserDataOffset = iso::kMode2Form1UserDataOffset;
inline constexpr std::size_t kForm1EdcOffset = 2072;
static_assert(kSubheaderCopyOffset + kSubheaderLength == kForm1UserDataOffset);
static_assert(kForm1UserDataOffset + kUserDataLength == kForm1EdcOffset);
static_assert(kForm1EdcOffset + kEdcLength == kPParityOffset);

// The submode byte: bit 5 set makes a sector Form 2 (2324 bytes of data, no parity), bit 3
// marks data. A plain Form 1 data sector has a subheader of zeros but that bit.
using Subheader = std::array<std::uint8_t, kSubheaderLength>;
inline constexpr std::size_t kSubmodeIndex = 2;
inline constexpr std::uint8_t kSubmodeData = 0x08;
inline constexpr std::uint8_t kSubmodeForm2 = 0x20;
inline constexpr Subheader kForm1DataSubheader = {0, 0, kSubmodeData, 0};

// The P and Q codewords cover the header onwards as 16-bit words, each word's
// two bytes in their own codeword (the two planes).
inline constexpr std::size_t kParityCoveredOffset = kHeaderOffset;

// Addresses: 75 frames a second, 60 seconds a minute; a data track starts at
// 00:02:00, after the two-second pause in front of it.
inline constexpr std::uint8_t kFramesPerSecond = 75;
inline constexpr std::uint8_t kSecondsPerMinute = 60;
inline constexpr std::uint8_t kFirstSecond = 2;
inline constexpr std::uint32_t kPregapSectors = std::uint32_t{kFirstSecond} * kFramesPerSecond;
// Addresses in minutes, seconds and frames run to 99:59:74; the lead-in's negative sector
// addresses wrap into the top of that range.
inline constexpr std::uint32_t kFramesPerHundredMinutes =
    100U * kSecondsPerMinute * kFramesPerSecond;

// What lies between two sessions of a recordable disc: the first session's lead-out, the next
// session's lead-in, then the next track's pause.
inline constexpr std::uint32_t kFirstLeadOutSectors = 6750;
inline constexpr std::uint32_t kLeadInSectors = 4500;
inline constexpr std::uint32_t kSessionGapSectors =
    kFirstLeadOutSectors + kLeadInSectors + kPregapSectors;

}  // namespace nerit::cd
