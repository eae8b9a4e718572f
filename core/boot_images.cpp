// The boot data of the image document: the El Torito catalog found in an opened image, and
// the floppy image file a user loads, saves or clears.

#include <algorithm>
#include <filesystem>

#include "core/boot_catalog.h"
#include "core/byte_reader.h"
#include "core/el_torito_catalog.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/system_area.h"
#include "core/tree_walk.h"
#include "platform/disk_entry.h"
#include "platform/file_copy.h"
#include "platform/plain_file.h"

namespace nerit {

namespace {

// Boot image sectors read and written at a time when saving one.
constexpr std::uint32_t kSaveChunkSectors = 64;

bool IsBootImageSize(std::uint64_t size) {
    return size == iso::kBootImage12MB || size == iso::kBootImage144MB ||
           size == iso::kBootImage288MB;
}

// The file of the tree whose data starts at lba, as read from the image.
const NeritISONodeObject* FileStartingAt(const NeritISONodeTree& root, std::uint32_t lba) {
    const NeritISONodeObject* found = nullptr;
    VisitFiles(root, [&](const NeritISONodeObject& file) {
        if (!file.FromDisk() && file.Extent() != nullptr && file.Lba() == lba) {
            found = &file;
        }
        return found == nullptr;
    });
    return found;
}

}  // namespace

std::uint64_t NeritISOControl::EntryImageBytes(const BootCatalogEntry& entry) {
    if (FloppyImageBytes(entry.emulation) != 0) {
        return entry.imageBytes;
    }
    // An image without a floppy's fixed size is often longer than the sectors its entry loads
    // (an EFI system partition, a loader that reads the rest itself); where it is a file of the
    // tree, the file says how long it is.
    if (const NeritISONodeObject* file = FileStartingAt(*root_, entry.loadRba)) {
        return file->Size();
    }
    std::vector<std::uint8_t> first;
    if (entry.emulation != BootEmulation::kHardDisk ||
        !Succeeded(ReadSectors(entry.loadRba, 1, first))) {
        return entry.imageBytes;
    }
    std::uint64_t end = 0;
    for (const MbrPartition& partition : ReadMbrPartitions(first)) {
        end = std::max(end, std::uint64_t{partition.start} + partition.blocks);
    }
    return std::max(entry.imageBytes, end * mbr::kBlockBytes);
}

void NeritISOControl::ReadWholeCatalog(std::uint32_t lba) {
    const std::uint64_t imageSectors = (logicalSize_ + iso::kSectorSize - 1) / iso::kSectorSize;
    if (lba >= imageSectors) {
        return;
    }
    const auto sectors = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(iso::kCatalogMaxSectors, imageSectors - lba));
    std::vector<std::uint8_t> bytes;
    if (!Succeeded(ReadSectors(lba, sectors, bytes))) {
        return;
    }
    auto catalog = DecodeElToritoCatalog(bytes);
    if (!catalog) {
        return;
    }
    boot_.catalogHolds.push_back(ReserveData(lba, iso::SectorsForBytes(catalog->length)).extent);
    for (BootCatalogEntry& entry : catalog->entries) {
        entry.imageBytes = EntryImageBytes(entry);
        const auto held = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            (entry.imageBytes + iso::kSectorSize - 1) / iso::kSectorSize, iso::kMaxImageSectors));
        boot_.catalogHolds.push_back(held == 0 ? nullptr : ReserveData(entry.loadRba, held).extent);
    }
    boot_.catalogLba = lba;
    boot_.catalog = std::move(*catalog);
}

ResultCode NeritISOControl::ReadBootCatalog() {
    if (!HasImage()) {
        return ResultCode::kNoImage;
    }
    if (descriptors_.bootRecordIndex == 0) {
        return ResultCode::kNoBootVolume;
    }
    if (descriptors_.bootRecordIndex != iso::kBootRecordSector) {
        return ResultCode::kBootRecordMisplaced;
    }
    std::vector<std::uint8_t> sector;
    if (const ResultCode read = ReadSectors(iso::kBootRecordSector, 1, sector); !Succeeded(read)) {
        return read;
    }
    if (!IsElToritoBootRecord(sector)) {
        return ResultCode::kInvalidBootCatalog;
    }
    const std::uint32_t catalogLba = ByteReader(sector).Read731(iso::kBootCatalogLba);
    ReadWholeCatalog(catalogLba);
    if (const ResultCode read = ReadSectors(catalogLba, 1, sector); !Succeeded(read)) {
        return read;
    }
    const auto catalog = ParseBootCatalog(sector);
    if (!catalog) {
        return ResultCode::kInvalidBootCatalog;
    }
    boot_.catalogExtent = ReserveData(catalogLba, 1).extent;
    boot_.catalogLba = catalogLba;
    const BootImageEntry& initial = catalog->defaultEntry;
    boot_.bootImageExtent = ReserveData(initial.loadRba, iso::SectorsForBytes(initial.size)).extent;
    boot_.bootImageLba = initial.loadRba;
    boot_.bootImageSize = initial.size;
    for (const BootImageEntry& entry : catalog->sections) {
        const SectorExtent* extent =
            ReserveData(entry.loadRba, iso::SectorsForBytes(entry.size)).extent;
        boot_.sections.push_back({extent, entry.loadRba, entry.size});
    }
    return ResultCode::kSuccess;
}

void NeritISOControl::ReleaseFloppyExtents() {
    if (boot_.catalogExtent != nullptr) {
        ReleaseData(boot_.catalogExtent);
    }
    if (boot_.bootImageExtent != nullptr) {
        ReleaseData(boot_.bootImageExtent);
    }
    for (const SectionImage& section : boot_.sections) {
        if (section.extent != nullptr) {
            ReleaseData(section.extent);
        }
    }
    boot_.catalogExtent = nullptr;
    boot_.bootImageExtent = nullptr;
    boot_.bootImageLba = 0;
    boot_.bootImageSize = 0;
    boot_.sections.clear();
}

ResultCode NeritISOControl::ReleaseBootExtents() {
    ReleaseFloppyExtents();
    for (const SectorExtent* extent : boot_.catalogHolds) {
        if (extent != nullptr) {
            ReleaseData(extent);
        }
    }
    boot_ = {};
    return ResultCode::kSuccess;
}

ResultCode NeritISOControl::LoadBootImage(const std::string& path) {
    const auto entry = path.empty() ? std::nullopt : LookUpDiskEntry(path);
    if (!entry) {
        return ResultCode::kCannotLoadFile;
    }
    if (entry->kind != EntryKind::kFile || !IsBootImageSize(entry->size)) {
        return ResultCode::kInvalidBootImage;
    }
    // The file takes the initial entry's place; the catalog's other entries stay.
    ReleaseFloppyExtents();
    if (boot_.catalogHolds.size() > 1 && boot_.catalogHolds[1] != nullptr) {
        ReleaseData(boot_.catalogHolds[1]);
        boot_.catalogHolds[1] = nullptr;
    }
    // The file's sectors replace the previous file's; the boot record and the catalog that
    // the writer adds stay counted (two sectors taken off and added again).
    const std::int64_t previous = iso::SectorsForBytes(bootFileSize_);
    const auto size = static_cast<std::uint32_t>(entry->size);
    if (const ResultCode counted = AddSectors(std::int64_t{iso::SectorsForBytes(size)} - previous);
        !Succeeded(counted)) {
        return counted;
    }
    bootFileName_ = path;
    bootFileSize_ = size;
    SetModified(true);
    return ResultCode::kSuccess;
}

ResultCode NeritISOControl::SaveBootImage(const std::string& path) {
    if (!bootFileName_.empty()) {
        return CopyWholeFile(bootFileName_, path) ? ResultCode::kSuccess
                                                  : ResultCode::kCannotCreateBootFile;
    }
    if (boot_.catalogExtent == nullptr) {
        return ResultCode::kNoBootVolume;
    }
    FileHandle file = FileOpen(path, "wb");
    if (!file) {
        return ResultCode::kCannotCreateBootFile;
    }
    std::vector<std::uint8_t> chunk;
    const std::uint32_t sectors = iso::SectorsForBytes(boot_.bootImageSize);
    for (std::uint32_t done = 0; done < sectors;) {
        const std::uint32_t count = std::min(kSaveChunkSectors, sectors - done);
        ResultCode result = ReadSectors(boot_.bootImageLba + done, count, chunk);
        if (Succeeded(result) && FileWrite(chunk.data(), 1, chunk.size(), *file) != chunk.size()) {
            result = ResultCode::kCannotCreateBootFile;
        }
        if (!Succeeded(result)) {
            // A boot image cut short would boot nothing: no file is better than that one.
            FileClose(file);
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return result;
        }
        done += count;
    }
    FileClose(file);
    return ResultCode::kSuccess;
}

void NeritISOControl::ClearBootImage() {
    if (!HasBoot()) {
        return;
    }
    ReleaseBootExtents();
    if (!bootFileName_.empty()) {
        AddSectors(-std::int64_t{iso::SectorsForBytes(bootFileSize_)} - 2);
    }
    bootFileName_.clear();
    bootFileSize_ = 0;
    SetModified(true);
}

}  // namespace nerit
