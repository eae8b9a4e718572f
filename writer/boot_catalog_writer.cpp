#include "writer/boot_catalog_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <vector>

#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/outcome.h"
#include "platform/plain_file.h"
#include "writer/output_control.h"
#include "writer/volume_descriptor_builder.h"

namespace nerit {

namespace {

constexpr std::string_view kValidationId = "NeritISO Boot Record";
constexpr std::uint8_t kSystemType = 6;

std::uint8_t MediaTypeForSize(std::uint64_t size) {
    switch (size) {
        case iso::kBootImage12MB:
            return iso::kMedia12MB;
        case iso::kBootImage144MB:
            return iso::kMedia144MB;
        case iso::kBootImage288MB:
            return iso::kMedia288MB;
        default:
            return 0;
    }
}

// Takes sectors from the save's allocator; the caller owns the extent on success.
ResultCode Place(NeritOuputControl& out, std::uint32_t sectors, std::uint32_t& start) {
    const SectorAllocation placed = out.Allocator().Allocate(sectors);
    if (Succeeded(placed.result)) {
        start = placed.extent->start;
    }
    return placed.result;
}

// A floppy image file chosen by the user: a new catalog with one default entry.
ResultCode WriteBootFile(NeritOuputControl& out, std::uint32_t& catalogSector) {
    const NeritISOControl& document = out.Document();
    const std::string& path = document.BootFileName();
    const UniqueFd source = OpenExistingFile(path, O_RDONLY);
    struct stat status {};
    if (!source.Valid() || ::fstat(source.Get(), &status) != 0) {
        out.NoteCause(PathCause("Can't read", path, errno));
        return ResultCode::kNotImageFile;
    }
    // The boot image is written as it was when it was loaded, or not at all.
    ResultCode result = static_cast<std::uint64_t>(status.st_size) == document.BootFileSize()
                            ? ResultCode::kSuccess
                            : ResultCode::kInvalidBootImage;
    if (!Succeeded(result)) {
        out.NoteCause(path + " changed since it was loaded");
    }
    const std::uint32_t size = document.BootFileSize();
    std::uint32_t imageSector = 0;
    if (Succeeded(result)) {
        result = Place(out, 1, catalogSector);
    }
    if (Succeeded(result)) {
        result = Place(out, size / iso::kSectorSize, imageSector);
    }
    if (Succeeded(result)) {
        std::vector<std::uint8_t> catalog(iso::kSectorSize, 0);
        FillValidationEntry(catalog);
        FillDefaultEntry(
            std::span(catalog).subspan(iso::kCatDefaultEntry, iso::kCatalogEntryLength),
            MediaTypeForSize(size), imageSector);
        result = out.WriteAt(catalog, std::uint64_t{catalogSector} * iso::kSectorSize);
    }
    if (Succeeded(result)) {
        result = out.CopyDiskData(source.Get(), size, imageSector);
    }
    return result;
}

// The image's own boot data, moved into the new layout: the old catalog with new sectors.
ResultCode MoveImageBootData(NeritOuputControl& out, std::uint32_t& catalogSector) {
    NeritISOControl& document = out.Document();
    const BootData& boot = document.Boot();
    std::vector<std::uint8_t> catalog;
    ResultCode result = document.ReadSectors(boot.catalogLba, 1, catalog);
    std::uint32_t imageSector = 0;
    if (Succeeded(result)) {
        result = Place(out, 1, catalogSector);
    }
    if (Succeeded(result)) {
        result = Place(out, boot.bootImageSize / iso::kSectorSize, imageSector);
    }
    if (Succeeded(result)) {
        std::fill_n(catalog.begin(), iso::kCatalogEntryLength, 0);
        FillValidationEntry(catalog);
        ByteWriter(catalog).Write731(iso::kCatDefaultEntry + iso::kEntryLoadRba, imageSector);
        result =
            out.CopySectors(imageSector, boot.bootImageLba, boot.bootImageSize / iso::kSectorSize);
    }
    for (const SectionImage& section : boot.sections) {
        if (!Succeeded(result)) {
            break;
        }
        std::uint32_t sectionSector = 0;
        result = Place(out, section.size / iso::kSectorSize, sectionSector);
        if (Succeeded(result)) {
            ByteWriter(catalog).Write731(section.rbaOffset, sectionSector);
            result = out.CopySectors(sectionSector, section.lba, section.size / iso::kSectorSize);
        }
    }
    if (Succeeded(result)) {
        result = out.WriteAt(catalog, std::uint64_t{catalogSector} * iso::kSectorSize);
    }
    return result;
}

}  // namespace

ResultCode WriteBootCatalog(NeritOuputControl& out, std::span<std::uint8_t> bootRecord) {
    NeritISOControl& document = out.Document();
    if (document.BootFileName().empty() && !out.NewLayout()) {
        // Saved in place, the image's own boot data stays where it is: its record is kept.
        const BootData& boot = document.Boot();
        out.Keep(boot.catalogLba, 1);
        out.Keep(boot.bootImageLba, iso::SectorsForBytes(boot.bootImageSize));
        for (const SectionImage& section : boot.sections) {
            out.Keep(section.lba, iso::SectorsForBytes(section.size));
        }
        std::vector<std::uint8_t> record;
        const ResultCode read = document.ReadSectors(iso::kBootRecordSector, 1, record);
        if (Succeeded(read)) {
            std::copy(record.begin(), record.end(), bootRecord.begin());
        }
        return read;
    }
    std::uint32_t catalogSector = 0;
    const ResultCode result = document.BootFileName().empty()
                                  ? MoveImageBootData(out, catalogSector)
                                  : WriteBootFile(out, catalogSector);
    if (Succeeded(result)) {
        FillBootRecord(bootRecord, catalogSector);
    }
    return result;
}

void FillValidationEntry(std::span<std::uint8_t> catalog) {
    std::span<std::uint8_t> entry = catalog.first(iso::kCatalogEntryLength);
    std::fill(entry.begin(), entry.end(), 0);
    ByteWriter writer(entry);
    writer.Write711(iso::kCatValidationHeaderId, iso::kValidationHeaderId);
    writer.Write711(iso::kValidationPlatform, 0);
    writer.WriteText(iso::kValidationIdString, kValidationId);
    writer.Write711(iso::kValidationKey, iso::kValidationKey55);
    writer.Write711(iso::kValidationKey + 1, iso::kValidationKeyAA);
    std::uint16_t sum = 0;
    const ByteReader reader(entry);
    for (std::size_t word = 0; word < iso::kCatalogEntryLength; word += 2) {
        sum = static_cast<std::uint16_t>(sum + reader.Read721(word));
    }
    writer.Write721(iso::kValidationChecksum, static_cast<std::uint16_t>(0x10000U - sum));
}

void FillDefaultEntry(std::span<std::uint8_t> entry, std::uint8_t mediaType,
                      std::uint32_t imageSector) {
    std::fill(entry.begin(), entry.end(), 0);
    ByteWriter writer(entry);
    writer.Write711(iso::kEntryBootIndicator, iso::kBootIndicatorBootable);
    writer.Write711(iso::kEntryMediaType, mediaType);
    writer.Write721(iso::kEntryLoadSegment, 0);
    writer.Write711(iso::kEntrySystemType, kSystemType);
    writer.Write721(iso::kEntrySectorCount, 1);
    writer.Write731(iso::kEntryLoadRba, imageSector);
}

}  // namespace nerit
