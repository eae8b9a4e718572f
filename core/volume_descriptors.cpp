/*
 * Locates an image's volume descriptors by reading sectors in batches from the first descriptor
 * sector and recording the sector of each known type until a terminator is found. It also checks a
 * single sector for a descriptor type or a Joliet escape sequence. ScanVolumeDescriptors resets
 * the set before it fills it, so the set only shows what that one scan found.
 */
#include "core/volume_descriptors.h"

#include <algorithm>
#include <vector>

#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "core/sector_source.h"

namespace nerit {

namespace {

// Batch size for the scan. When fewer sectors remain before the logical size, a shorter batch is
// read.
constexpr std::uint32_t kSectorsPerRead = 16;

// Records one descriptor; true when it ends the set.
bool Record(std::uint8_t type, std::uint32_t sector, VolumeDescriptorSet& found) {
    switch (type) {
        case iso::kVdTypeTerminator:
            found.terminatorIndex = sector;
            return true;
        case iso::kVdTypePrimary:
            found.primaryIndex = sector;
            break;
        case iso::kVdTypeSupplementary:
            found.supplementaryIndex = sector;
            break;
        case iso::kVdTypeBootRecord:
            found.bootRecordIndex = sector;
            break;
        default:
            break;  // partition descriptors and others are passed over
    }
    return false;
}

}  // namespace

ResultCode ScanVolumeDescriptors(SectorSource& source, std::uint64_t logicalSize,
                                 VolumeDescriptorSet& found) {
    found = {};
    // Only whole sectors count, so a trailing partial sector is never read. With a logical size of
    // 20 sectors the loop reads one batch of 4 sectors, 16 to 19.
    const std::uint64_t sectors = logicalSize / iso::kSectorSize;
    std::vector<std::uint8_t> batch;
    for (std::uint64_t first = iso::kFirstDescriptorSector; first < sectors;) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kSectorsPerRead, sectors - first));
        batch.resize(std::size_t{count} * iso::kSectorSize);
        if (const ResultCode read = source.ReadSectors(static_cast<std::uint32_t>(first), batch);
            !Succeeded(read)) {
            return read;
        }
        // first advances here rather than in the outer loop, so after a batch it already names the
        // next unread sector.
        for (std::uint32_t i = 0; i < count; ++i, ++first) {
            const std::size_t at = std::size_t{i} * iso::kSectorSize;
            const ByteReader header(
                std::span<const std::uint8_t>(batch).subspan(at, iso::kVdHeaderLength));
            if (!header.Matches(iso::kVdStandardId, iso::kStandardId)) {
                // Setting first to sectors ends both loops, so a set with no terminator reports
                // kNoTerminator.
                first = sectors;
                break;
            }
            if (Record(header.Read711(iso::kVdType), static_cast<std::uint32_t>(first), found)) {
                // A primary index of 0 means none was found. A descriptor can never be recorded at
                // 0 because the scan starts at sector 16.
                return found.primaryIndex != 0 ? ResultCode::kSuccess
                                               : ResultCode::kNoPrimaryVolume;
            }
        }
    }
    return ResultCode::kNoTerminator;
}

bool IsVolumeDescriptor(std::span<const std::uint8_t> sector, std::uint8_t type) {
    const ByteReader reader(sector);
    return reader.Read711(iso::kVdType) == type &&
           reader.Matches(iso::kVdStandardId, iso::kStandardId);
}

bool IsJolietDescriptor(std::span<const std::uint8_t> descriptor) {
    const ByteReader reader(descriptor);
    return std::any_of(iso::kJolietEscapes.begin(), iso::kJolietEscapes.end(),
                       [&reader](std::string_view escape) {
                           return reader.Matches(iso::kVdEscapeSequences, escape);
                       });
}

}  // namespace nerit
