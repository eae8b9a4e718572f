#include "writer/boot_image_patches.h"

#include <optional>

#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/iso9660.h"
#include "core/system_area.h"

namespace nerit {

namespace {

// The sum of the image's 32-bit words from byte 64 to length; a length that is no multiple of
// four ends in a word padded with zeros.
std::uint32_t BootInfoChecksum(std::span<const std::uint8_t> image, std::uint32_t length) {
    const ByteReader reader(image);
    std::uint32_t sum = 0;
    for (std::size_t at = iso::kBootInfoChecksumFrom; at < length; at += 4) {
        for (std::size_t byte = 0; byte < 4 && at + byte < length; ++byte) {
            sum += std::uint32_t{reader.Read711(at + byte)} << (8U * byte);
        }
    }
    return sum;
}

// The table's length when the image carries one that names it at oldLba.
std::optional<std::uint32_t> BootInfoTableLength(std::span<const std::uint8_t> image,
                                                 std::uint32_t oldLba) {
    const ByteReader reader(image);
    if (image.size() < iso::kBootInfoChecksumFrom ||
        reader.Read731(iso::kBootInfoPvdLba) != iso::kFirstDescriptorSector ||
        reader.Read731(iso::kBootInfoImageLba) != oldLba) {
        return std::nullopt;
    }
    const std::uint32_t length = reader.Read731(iso::kBootInfoImageLength);
    if (length < iso::kBootInfoChecksumFrom || length > image.size() ||
        BootInfoChecksum(image, length) != reader.Read731(iso::kBootInfoChecksum)) {
        return std::nullopt;
    }
    return length;
}

std::uint64_t GrubAddress(std::uint32_t lba) {
    return std::uint64_t{lba} * mbr::kBlocksPerSector + iso::kGrubBootInfoBlockOffset;
}

}  // namespace

bool PatchBootImagePlace(std::span<std::uint8_t> image, std::uint32_t oldLba,
                         std::uint32_t newLba) {
    const auto table = BootInfoTableLength(image, oldLba);
    ByteWriter writer(image);
    bool patched = false;
    if (image.size() >= iso::kGrubBootInfo + 8 &&
        ByteReader(image).ReadLe64(iso::kGrubBootInfo) == GrubAddress(oldLba)) {
        writer.WriteLe64(iso::kGrubBootInfo, GrubAddress(newLba));
        patched = true;
    }
    if (table) {
        // GRUB's address lies within what the checksum sums.
        writer.Write731(iso::kBootInfoImageLba, newLba);
        writer.Write731(iso::kBootInfoChecksum, BootInfoChecksum(image, *table));
        patched = true;
    }
    return patched;
}

}  // namespace nerit
