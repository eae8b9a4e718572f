#include "writer/boot_catalog_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <vector>

#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/el_torito_catalog.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/outcome.h"
#include "platform/plain_file.h"
#include "writer/boot_image_patches.h"
#include "writer/output_control.h"
#include "writer/volume_descriptor_builder.h"

namespace nerit {

namespace {

constexpr std::string_view kValidationId = "NeritISO Boot Record";
constexpr std::uint8_t kSystemType = 6;
// The most of a boot image read to rewrite what it says of its own place: loaders that carry
// a boot information table are tens of kilobytes.
constexpr std::uint32_t kMaxPatchedSectors = 512;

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

std::uint32_t ImageSectors(const BootCatalogEntry& entry) {
    const std::uint64_t sectors = (entry.imageBytes + iso::kSectorSize - 1) / iso::kSectorSize;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(sectors, 1, iso::kMaxImageSectors));
}

// The floppy image file chosen by the user, placed and copied; imageSector gets where.
ResultCode WriteBootFileData(NeritOuputControl& out, std::uint32_t& imageSector) {
    const NeritISOControl& document = out.Document();
    const std::string& path = document.BootFileName();
    const UniqueFd source = OpenExistingFile(path, O_RDONLY);
    struct stat status {};
    if (!source.Valid() || ::fstat(source.Get(), &status) != 0) {
        out.NoteCause(PathCause("Can't read", path, errno));
        return ResultCode::kNotImageFile;
    }
    // The boot image is written as it was when it was loaded, or not at all.
    if (static_cast<std::uint64_t>(status.st_size) != document.BootFileSize()) {
        out.NoteCause(path + " changed since it was loaded");
        return ResultCode::kInvalidBootImage;
    }
    const std::uint32_t size = document.BootFileSize();
    const ResultCode placed = Place(out, size / iso::kSectorSize, imageSector);
    return Succeeded(placed) ? out.CopyDiskData(source.Get(), size, imageSector) : placed;
}

// An entry's image goes where the file of the tree that holds it went; one that is no file
// of the tree is copied to sectors of its own, hidden as the source had it.
ResultCode PlaceEntryImage(NeritOuputControl& out, const BootCatalogEntry& entry,
                           std::uint32_t& imageSector) {
    if (const auto moved = out.MovedTo(entry.loadRba)) {
        imageSector = moved->to;
        return ResultCode::kSuccess;
    }
    const std::uint32_t sectors = ImageSectors(entry);
    const ResultCode placed = Place(out, sectors, imageSector);
    if (!Succeeded(placed)) {
        return placed;
    }
    out.NoteMoved(entry.loadRba, {imageSector, sectors});
    return out.CopySectors(imageSector, entry.loadRba, sectors);
}

// Rewrites what a moved image says of its own place; the copy it patches is on the output.
ResultCode PatchEntryImage(NeritOuputControl& out, const BootCatalogEntry& entry,
                           std::uint32_t imageSector) {
    if (imageSector == entry.loadRba || entry.emulation != BootEmulation::kNone) {
        return ResultCode::kSuccess;
    }
    const std::uint32_t sectors = std::min(ImageSectors(entry), kMaxPatchedSectors);
    std::vector<std::uint8_t> image;
    if (const ResultCode read = out.Document().ReadSectors(entry.loadRba, sectors, image);
        !Succeeded(read)) {
        return read;
    }
    if (!PatchBootImagePlace(image, entry.loadRba, imageSector)) {
        return ResultCode::kSuccess;
    }
    return out.WriteAt(image, std::uint64_t{imageSector} * iso::kSectorSize);
}

// Sets the validation entry's checksum: its sixteen words sum to zero.
void SetValidationChecksum(std::span<std::uint8_t> entry) {
    ByteWriter writer(entry);
    writer.Write721(iso::kValidationChecksum, 0);
    std::uint16_t sum = 0;
    const ByteReader reader(entry);
    for (std::size_t word = 0; word < iso::kCatalogEntryLength; word += 2) {
        sum = static_cast<std::uint16_t>(sum + reader.Read721(word));
    }
    writer.Write721(iso::kValidationChecksum, static_cast<std::uint16_t>(0x10000U - sum));
}

// The catalog's own sectors: where the tree's file of it (boot.cat) went, when that is large
// enough, so the file shows the catalog the image boots from.
ResultCode PlaceCatalog(NeritOuputControl& out, std::uint32_t oldLba, std::uint32_t sectors,
                        std::uint32_t& catalogSector) {
    if (const auto moved = out.MovedTo(oldLba); moved && moved->sectors >= sectors) {
        catalogSector = moved->to;
        return ResultCode::kSuccess;
    }
    return Place(out, sectors, catalogSector);
}

// The image's catalog with every entry pointing at its image's new place; a floppy file the
// user loaded takes the initial entry's.
ResultCode WriteWholeCatalog(NeritOuputControl& out, std::uint32_t& catalogSector) {
    NeritISOControl& document = out.Document();
    const BootData& boot = document.Boot();
    const ElToritoCatalog& catalog = *boot.catalog;
    const std::uint32_t sectors = iso::SectorsForBytes(catalog.length);
    std::vector<std::uint8_t> bytes;
    ResultCode result = document.ReadSectors(boot.catalogLba, sectors, bytes);
    const bool fileFirst = !document.BootFileName().empty();
    std::vector<std::uint32_t> places(catalog.entries.size(), 0);
    for (std::size_t at = 0; at < catalog.entries.size() && Succeeded(result); ++at) {
        const BootCatalogEntry& entry = catalog.entries[at];
        if (at == 0 && fileFirst) {
            result = WriteBootFileData(out, places[at]);
            FillDefaultEntry(
                std::span(bytes).subspan(entry.catalogOffset, iso::kCatalogEntryLength),
                MediaTypeForSize(document.BootFileSize()), places[at]);
            continue;
        }
        result = PlaceEntryImage(out, entry, places[at]);
        ByteWriter(bytes).Write731(entry.catalogOffset + iso::kEntryLoadRba, places[at]);
    }
    // Patches go over the copies, which must have landed first.
    if (Succeeded(result)) {
        result = out.Flush();
    }
    for (std::size_t at = fileFirst ? 1 : 0; at < catalog.entries.size() && Succeeded(result);
         ++at) {
        result = PatchEntryImage(out, catalog.entries[at], places[at]);
    }
    if (Succeeded(result)) {
        SetValidationChecksum(std::span(bytes).first(iso::kCatalogEntryLength));
        result = PlaceCatalog(out, boot.catalogLba, sectors, catalogSector);
    }
    return Succeeded(result) ? out.WriteAt(bytes, std::uint64_t{catalogSector} * iso::kSectorSize)
                             : result;
}

// A floppy image file chosen for an image without a catalog: a new catalog with one entry.
ResultCode WriteNewCatalog(NeritOuputControl& out, std::uint32_t& catalogSector) {
    std::uint32_t imageSector = 0;
    ResultCode result = Place(out, 1, catalogSector);
    if (Succeeded(result)) {
        result = WriteBootFileData(out, imageSector);
    }
    if (!Succeeded(result)) {
        return result;
    }
    std::vector<std::uint8_t> catalog(iso::kSectorSize, 0);
    FillValidationEntry(catalog);
    FillDefaultEntry(std::span(catalog).subspan(iso::kCatDefaultEntry, iso::kCatalogEntryLength),
                     MediaTypeForSize(out.Document().BootFileSize()), imageSector);
    return out.WriteAt(catalog, std::uint64_t{catalogSector} * iso::kSectorSize);
}

// Saved in place, the image's own boot data stays where it is, and so does its boot record.
ResultCode KeepImageBootData(NeritOuputControl& out, std::span<std::uint8_t> bootRecord) {
    NeritISOControl& document = out.Document();
    const BootData& boot = document.Boot();
    const ElToritoCatalog& catalog = *boot.catalog;
    out.Keep(boot.catalogLba, iso::SectorsForBytes(catalog.length));
    for (const BootCatalogEntry& entry : catalog.entries) {
        out.Keep(entry.loadRba, ImageSectors(entry));
        out.NoteMoved(entry.loadRba, {entry.loadRba, ImageSectors(entry)});
    }
    std::vector<std::uint8_t> record;
    const ResultCode read = document.ReadSectors(iso::kBootRecordSector, 1, record);
    if (Succeeded(read)) {
        std::copy(record.begin(), record.end(), bootRecord.begin());
    }
    return read;
}

}  // namespace

ResultCode WriteBootCatalog(NeritOuputControl& out, std::span<std::uint8_t> bootRecord) {
    NeritISOControl& document = out.Document();
    const bool hasCatalog = document.Boot().catalog.has_value();
    if (hasCatalog && document.BootFileName().empty() && !out.NewLayout()) {
        return KeepImageBootData(out, bootRecord);
    }
    std::uint32_t catalogSector = 0;
    const ResultCode result =
        hasCatalog ? WriteWholeCatalog(out, catalogSector) : WriteNewCatalog(out, catalogSector);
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
    SetValidationChecksum(entry);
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
