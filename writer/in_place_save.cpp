#include "writer/in_place_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/image_containers.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_mem_mgr.h"
#include "writer/image_writer.h"
#include "writer/output_control.h"
#include "writer/temporary_file.h"
#include "writer/volume_writer.h"

namespace nerit {

namespace {

// Bytes the save may add to the file: the document's estimate beyond what the file holds.
std::uint64_t BytesNeeded(const NeritISOControl& document, std::uint64_t fileLength) {
    const std::uint64_t image = std::uint64_t{document.UsedSectors()} * iso::kSectorSize;
    if (fileLength == 0) {
        return image;
    }
    return image > fileLength ? image - fileLength + iso::kSystemAreaBytes : 0;
}

// Everything the image reached when it was opened stays taken, so nothing of the old image
// is overwritten before the new descriptors are; and the descriptor set gets its sectors.
ResultCode PrepareAllocator(const NeritISOControl& document, NeritISOMemMgr& allocator) {
    for (const SectorRun& run : document.OpenedFootprint()) {
        allocator.AllocateAt(run.start, run.count, false);
    }
    const std::uint32_t needed = 2 + (document.Joliet() ? 1U : 0U) + (document.HasBoot() ? 1U : 0U);
    const std::uint32_t terminator = document.Descriptors().terminatorIndex;
    const std::uint32_t held = terminator - iso::kFirstDescriptorSector + 1;
    if (needed > held) {
        return allocator.AllocateAt(terminator + 1, needed - held, true).result;
    }
    return ResultCode::kSuccess;
}

// A plain image file ends with its volume; other containers pad themselves on closing.
ResultCode FitLength(NeritFile& container, const std::string& path, std::uint32_t volumeSectors) {
    auto* plain = dynamic_cast<NeritISOFile*>(&container);
    if (plain == nullptr) {
        return ResultCode::kSuccess;
    }
    const std::uint64_t length =
        plain->DataOffset() +
        (std::uint64_t{volumeSectors} - iso::kSystemAreaSectors) * iso::kSectorSize;
    return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0
               ? ResultCode::kSuccess
               : TemporaryFile::WriteFailure();
}

ResultCode FlushToDisk(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = file >= 0 && ::fsync(file) == 0;
    if (file >= 0) {
        ::close(file);
    }
    return flushed ? ResultCode::kSuccess : TemporaryFile::WriteFailure();
}

}  // namespace

ResultCode SaveInPlace(NeritISOControl& document, const SaveProgressCallback& progress) {
    const std::string path = document.FileName();
    struct stat before {};
    const std::uint64_t length =
        ::stat(path.c_str(), &before) == 0 ? static_cast<std::uint64_t>(before.st_size) : 0;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (const ResultCode space =
            CheckDiskSpace(folder.empty() ? "." : folder, BytesNeeded(document, length));
        !Succeeded(space)) {
        return space;
    }
    NeritFile& container = *document.Container();
    document.ForgetReadAhead();
    if (!container.Open(path, "rb+")) {
        container.Open(path, "rb");
        return ResultCode::kCannotWriteImage;
    }
    NeritISOMemMgr allocator(iso::kMaxImageSectors);
    ResultCode result = PrepareAllocator(document, allocator);
    std::uint32_t volumeSectors = 0;
    if (Succeeded(result)) {
        NeritOuputControl out(document, allocator, container, false, progress);
        out.AddProgress(iso::kSystemAreaSectors);
        result = WriteVolume(out, volumeSectors);
    }
    if (Succeeded(result)) {
        result = FitLength(container, path, volumeSectors);
    }
    if (Succeeded(result)) {
        result = FlushToDisk(path);
    }
    if (!Succeeded(result)) {
        // What was added at the end goes; the old image was never overwritten.
        container.Close();
        ::truncate(path.c_str(), static_cast<off_t>(length));
        container.Open(path, "rb");
    }
    document.ForgetReadAhead();
    return result;
}

}  // namespace nerit
