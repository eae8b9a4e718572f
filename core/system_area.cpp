/*
 * Tells what the system area holds and reads an MBR's four primary entries. ClassifySystemArea
 * goes from the plainest test to the most specific: all zero, then 55h AAh at byte 510, then a
 * partition entry with any byte set, then the GPT header's signature at byte 512.
 * SystemAreaKindName gives each kind the lowercase name it is shown by.
 */
#include "core/system_area.h"

#include <algorithm>

#include "core/byte_reader.h"

namespace nerit {

namespace {

// True for an empty span as well.
bool IsZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// A partition entry counts when any of its bytes is set: isohybrid MBRs may leave the type
// of the entry over the whole image at 00h and mark it active only.
bool HasPartition(const ByteReader& reader) {
    for (std::size_t index = 0; index < mbr::kPartitionCount; ++index) {
        if (!IsZero(reader.Bytes(mbr::kPartitionTable + index * mbr::kPartitionEntryLength,
                                 mbr::kPartitionEntryLength))) {
            return true;
        }
    }
    return false;
}

}  // namespace

SystemAreaKind ClassifySystemArea(std::span<const std::uint8_t> bytes) {
    // Tested first, so an all-zero area is none and never data, though it has no signature either.
    if (IsZero(bytes)) {
        return SystemAreaKind::kNone;
    }
    const ByteReader reader(bytes);
    const bool signature = reader.Read711(mbr::kSignature) == mbr::kSignature55 &&
                           reader.Read711(mbr::kSignature + 1) == mbr::kSignatureAA;
    // A signature with all four entries zero, or entries set without the signature, is data, not
    // an MBR.
    if (!signature || !HasPartition(reader)) {
        return SystemAreaKind::kData;
    }
    return reader.Matches(mbr::kGptHeader, mbr::kGptSignature) ? SystemAreaKind::kGpt
                                                               : SystemAreaKind::kMbr;
}

std::array<MbrPartition, mbr::kPartitionCount> ReadMbrPartitions(
    std::span<const std::uint8_t> mbr) {
    const ByteReader reader(mbr);
    // Value-initialised, so a field the loop does not set stays zero; start and blocks are read as
    // little-endian 32-bit counts of 512-byte blocks.
    std::array<MbrPartition, mbr::kPartitionCount> partitions{};
    for (std::size_t index = 0; index < partitions.size(); ++index) {
        const std::size_t entry = mbr::kPartitionTable + index * mbr::kPartitionEntryLength;
        partitions[index] = {
            reader.Read711(entry + mbr::kEntryStatus), reader.Read711(entry + mbr::kEntryType),
            reader.Read731(entry + mbr::kEntryStart), reader.Read731(entry + mbr::kEntryBlocks)};
    }
    return partitions;
}

std::string_view SystemAreaKindName(SystemAreaKind kind) {
    switch (kind) {
        case SystemAreaKind::kNone:
            return "none";
        case SystemAreaKind::kMbr:
            return "mbr";
        case SystemAreaKind::kGpt:
            return "gpt";
        case SystemAreaKind::kData:
            return "data";
    }
    // Reached only for a value outside the four enumerators, as a cast can give; it is named as
    // data.
    return "data";
}

}  // namespace nerit
