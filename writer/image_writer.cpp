#include "writer/image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "core/image_containers.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/background_sync.h"
#include "platform/file_copy.h"
#include "writer/in_place_save.h"
#include "writer/output_control.h"
#include "writer/temporary_file.h"
#include "writer/volume_writer.h"

namespace nerit {

namespace {

std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool HasIsoExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "iso";
}

// The plain-copy shortcut: an unchanged image file is copied as it is.
ResultCode CopyImageFile(const NeritISOControl& document, TemporaryFile& temporary) {
    const int source = ::open(document.FileName().c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return ResultCode::kReadFailed;
    }
    struct stat status {};
    ResultCode result = ResultCode::kFailed;
    if (::fstat(source, &status) == 0) {
        const auto length = static_cast<std::uint64_t>(status.st_size);
        result = CopyFileRange(source, 0, temporary.Descriptor(), 0, length) == length
                     ? ResultCode::kSuccess
                     : FailedWriteResult(errno);
    }
    ::close(source);
    return result;
}

ResultCode WriteNewImage(NeritISOControl& document, TemporaryFile& temporary,
                         const SaveProgressCallback& progress) {
    NeritISOFile output;
    if (!output.Create(temporary.Path())) {
        return ResultCode::kCannotWriteImage;
    }
    NeritISOMemMgr allocator(iso::kMaxImageSectors);
    allocator.AllocateAt(0, iso::kSystemAreaSectors, true);
    allocator.AllocateAt(iso::kFirstDescriptorSector, iso::kSavedDescriptorSectors, true);
    // The disk's cache is flushed while the save goes on, which leaves the closing fsync
    // little to wait for.
    BackgroundSync sync(temporary.Descriptor());
    NeritOuputControl out(document, allocator, output, true, progress);
    out.OnDataWritten([&sync] { sync.Request(); });
    out.AddProgress(iso::kSystemAreaSectors);
    std::uint32_t volumeSectors = 0;
    const ResultCode written = WriteVolume(out, volumeSectors);
    output.Close();
    const int syncError = sync.Finish();
    if (!Succeeded(written)) {
        return written;
    }
    if (syncError != 0) {
        return FailedWriteResult(syncError);
    }
    return temporary.SetLength(std::uint64_t{volumeSectors} * iso::kSectorSize);
}

}  // namespace

ResultCode CheckDiskSpace(const std::string& folder, std::uint64_t bytes) {
    struct statvfs space {};
    if (bytes == 0 || ::statvfs(folder.c_str(), &space) != 0) {
        return ResultCode::kSuccess;
    }
    const std::uint64_t available = std::uint64_t{space.f_bavail} * space.f_frsize;
    return available < bytes ? ResultCode::kNoDiskSpace : ResultCode::kSuccess;
}

ResultCode SaveAs(NeritISOControl& document, const std::string& target,
                  const SaveProgressCallback& progress) {
    if (!document.HasImage() || target.empty()) {
        return ResultCode::kNoImage;
    }
    const std::uint64_t bytes = std::uint64_t{document.UsedSectors()} * iso::kSectorSize;
    if (const ResultCode space = CheckDiskSpace(FolderOf(target), bytes); !Succeeded(space)) {
        return space;
    }
    TemporaryFile temporary(target);
    if (!temporary.Created()) {
        return ResultCode::kCannotWriteImage;
    }
    ResultCode result = ResultCode::kSuccess;
    if (!document.IsUntitled() && !document.Modified() && HasIsoExtension(document.FileName())) {
        result = CopyImageFile(document, temporary);
        if (progress) {
            progress({SaveProgressKind::kSectors, document.UsedSectors(), document.UsedSectors(),
                      nullptr});
        }
    } else {
        result = WriteNewImage(document, temporary, progress);
    }
    return Succeeded(result) ? temporary.Replace() : result;
}

ResultCode Save(NeritISOControl& document, const SaveProgressCallback& progress) {
    if (document.IsUntitled()) {
        return ResultCode::kFailed;
    }
    if (!document.Modified()) {
        return ResultCode::kSuccess;
    }
    if (!document.HasImage() || document.FileName().empty()) {
        return ResultCode::kNoImage;
    }
    return SaveInPlace(document, progress);
}

ResultCode RunSave(NeritISOControl& document, const std::optional<std::string>& target,
                   const SaveProgressCallback& progress) {
    return target ? SaveAs(document, *target, progress) : Save(document, progress);
}

}  // namespace nerit
