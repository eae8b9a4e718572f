/*
 * Saves the document as an ISO 9660 image, either as a new file or over its own image file. A save
 * to a target checks that the target is a file or missing, creates a temporary file beside it and
 * checks for free space. It then either copies an unmodified, titled .iso file as it is or lays
 * out a whole new image, and only a complete, uncancelled result replaces the target. A save
 * without a target hands a modified document to SaveInPlace, and Save then reopens the written
 * file so the document matches the disk.
 */
#include "writer/image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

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
#include "platform/disk_entry.h"
#include "platform/file_copy.h"
#include "platform/plain_file.h"
#include "writer/in_place_save.h"
#include "writer/output_control.h"
#include "writer/temporary_file.h"
#include "writer/volume_writer.h"

namespace nerit {

namespace {

// The plain copy of an unchanged image goes in pieces this long, so a cancel is seen soon.
constexpr std::uint64_t kCopyPieceBytes = std::uint64_t{64} << 20U;

// A bare name has an empty parent, so "disk.iso" gives "." and "/tmp/a.iso" gives "/tmp", which
// statvfs can always be asked about.
std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Only the text after the last dot counts, in any case: "Photo.ISO" passes, while "a.iso.bak" and
// a name with no dot do not.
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

// Renaming a new file over a device, a pipe or a folder would replace it with a file.
Outcome CheckTarget(const std::string& target) {
    // A missing target is created and a plain file is replaced; every other kind is refused before
    // any temporary file exists.
    const EntryKind kind = KindOfPath(target);
    if (kind == EntryKind::kMissing || kind == EntryKind::kFile) {
        return ResultCode::kSuccess;
    }
    return {ResultCode::kCannotWriteImage,
            "Can't write " + target + ": it is " + EntryKindText(kind) + ", not a file"};
}

// The plain-copy shortcut: an unchanged image file is copied as it is.
Outcome CopyImageFile(const NeritISOControl& document, TemporaryFile& temporary,
                      const std::string& target, const Job& job) {
    const std::string& name = document.FileName();
    // The length comes from fstat on the opened descriptor, so it is the size of the file that is
    // actually copied.
    const UniqueFd source = OpenExistingFile(name, O_RDONLY);
    struct stat status {};
    if (!source.Valid() || ::fstat(source.Get(), &status) != 0) {
        return {ResultCode::kReadFailed, PathCause("Can't read", name, errno)};
    }
    const auto length = static_cast<std::uint64_t>(status.st_size);
    // Each pass copies at most kCopyPieceBytes at the same offset in both files and checks for a
    // cancel first, so a large image stops within one piece of the request.
    for (std::uint64_t done = 0; done < length;) {
        if (job.CancelRequested()) {
            return ResultCode::kCancelled;
        }
        const std::uint64_t piece = std::min(kCopyPieceBytes, length - done);
        errno = 0;
        if (CopyFileRange(source.Get(), done, temporary.Descriptor(), done, piece) != piece) {
            // errno is cleared before the copy, so a short count with errno still zero means the
            // source ended early rather than a failed write.
            if (errno == 0) {
                return {ResultCode::kReadFailed, name + " ended while it was copied"};
            }
            return {FailedWriteResult(errno), PathCause("Can't write", target, errno)};
        }
        done += piece;
    }
    return ResultCode::kSuccess;
}

Outcome WriteNewImage(NeritISOControl& document, TemporaryFile& temporary,
                      const std::string& target, const Job& job) {
    NeritISOFile output;
    if (!output.Create(temporary.Path())) {
        return {ResultCode::kCannotWriteImage, PathCause("Can't write", target, errno)};
    }
    // The system area and the descriptor sectors are taken before anything is laid out, so no
    // directory or file data can be placed in them.
    NeritISOMemMgr allocator(iso::kMaxImageSectors);
    allocator.AllocateAt(0, iso::kSystemAreaSectors, true);
    allocator.AllocateAt(iso::kFirstDescriptorSector, iso::kSavedDescriptorSectors, true);
    // The disk's cache is flushed while the save goes on, which leaves the closing fsync
    // little to wait for.
    BackgroundSync sync(temporary.Descriptor());
    // Every sector write goes through out; the hook asks the background sync to flush whenever a
    // large run of data has been handed to the disk.
    NeritOuputControl out(document, allocator, output, true, job, target);
    out.OnDataWritten([&sync] { sync.Request(); });
    // Progress starts past the system area, which is never written from the document.
    out.AddProgress(iso::kSystemAreaSectors);
    std::uint32_t volumeSectors = 0;
    const ResultCode written = WriteVolume(out, volumeSectors, [&out] {
        return out.CancelRequested() ? ResultCode::kCancelled : ResultCode::kSuccess;
    });
    // The output is closed before the sync finishes. A failure in the volume write is reported
    // ahead of a sync error because it carries the more specific cause.
    output.Close();
    const int syncError = sync.Finish();
    if (!Succeeded(written)) {
        return {written, out.Cause()};
    }
    if (syncError != 0) {
        return {FailedWriteResult(syncError), PathCause("Can't write", target, syncError)};
    }
    // The temporary file is cut to exactly volumeSectors whole sectors. On success the layout
    // notes travel in the cause for the caller to show.
    Outcome set = temporary.SetLength(std::uint64_t{volumeSectors} * iso::kSectorSize);
    if (set.Ok()) {
        set.cause = out.NotesText();
    }
    return set;
}

Outcome WriteImageAs(NeritISOControl& document, const std::string& target, const Job& job) {
    if (!document.HasImage() || target.empty()) {
        return ResultCode::kNoImage;
    }
    if (Outcome refused = CheckTarget(target); !refused.Ok()) {
        return refused;
    }
    TemporaryFile temporary(target);
    if (!temporary.Created()) {
        return {ResultCode::kCannotWriteImage,
                PathCause("Can't create", target, temporary.CreateError())};
    }
    // UsedSectors is an estimate of the new image, so this is a check for a clear shortfall, not a
    // promise of room.
    const std::uint64_t bytes = std::uint64_t{document.UsedSectors()} * iso::kSectorSize;
    if (Outcome space = CheckDiskSpace(FolderOf(temporary.Path()), bytes); !space.Ok()) {
        return space;
    }
    Outcome result;
    // The plain copy is taken only when the file on disk already is the image: titled, unchanged,
    // and named .iso. Every other case lays out a new image.
    if (!document.IsUntitled() && !document.Modified() && HasIsoExtension(document.FileName())) {
        result = CopyImageFile(document, temporary, target, job);
        job.Report({JobProgress::Kind::kUnits, document.UsedSectors(), document.UsedSectors()});
    } else {
        result = WriteNewImage(document, temporary, target, job);
    }
    // A cancel that comes after a successful write still keeps the temporary file from replacing
    // the target.
    if (result.Ok() && job.CancelRequested()) {
        return ResultCode::kCancelled;
    }
    if (!result.Ok()) {
        return result;
    }
    Outcome replaced = temporary.Replace();
    if (replaced.Ok()) {
        // Replace returns its own outcome, so the layout notes from the write are carried over
        // onto it.
        replaced.cause = result.cause;
    }
    return replaced;
}

Outcome SaveModified(NeritISOControl& document, const Job& job) {
    if (document.IsUntitled()) {
        return ResultCode::kFailed;
    }
    // An unchanged document already matches its file, so there is nothing to write.
    if (!document.Modified()) {
        return ResultCode::kSuccess;
    }
    if (!document.HasImage() || document.FileName().empty()) {
        return ResultCode::kNoImage;
    }
    return SaveInPlace(document, job);
}

}  // namespace

Outcome CheckDiskSpace(const std::string& folder, std::uint64_t bytes) {
    struct statvfs space {};
    // A zero size, or a folder statvfs cannot query, passes the check instead of blocking the
    // save.
    if (bytes == 0 || ::statvfs(folder.c_str(), &space) != 0) {
        return ResultCode::kSuccess;
    }
    // f_bavail counts the blocks free to an unprivileged user, in units of f_frsize.
    const std::uint64_t available = std::uint64_t{space.f_bavail} * space.f_frsize;
    if (available >= bytes) {
        return ResultCode::kSuccess;
    }
    return {ResultCode::kNoDiskSpace, "The image needs " + std::to_string(bytes) + " bytes; " +
                                          folder + " has " + std::to_string(available) + " free"};
}

Outcome SaveAs(NeritISOControl& document, const std::string& target, const Job& job) {
    return Guarded([&] { return WriteImageAs(document, target, job); });
}

Outcome Save(NeritISOControl& document, const Job& job) {
    const Outcome saved = Guarded([&] { return SaveModified(document, job); });
    // The document is reopened only after an in-place write, because SaveInPlace leaves it holding
    // the old tree. Its earlier node pointers are invalid from here on.
    if (!saved.Ok() || !document.Modified()) {
        return saved;
    }
    const std::string path = document.FileName();
    if (const ResultCode reopened = document.Open(path); !Succeeded(reopened)) {
        return {reopened, "The image was saved, but " + path + " could not be read back"};
    }
    return saved;
}

Outcome RunSave(NeritISOControl& document, const std::optional<std::string>& target,
                const Job& job) {
    if (target) {
        return SaveAs(document, *target, job);
    }
    // No reopen happens here, unlike in Save, so the caller must open the file again.
    return Guarded([&] { return SaveModified(document, job); });
}

}  // namespace nerit
