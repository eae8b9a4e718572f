#include "writer/data_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/sector_source.h"
#include "platform/file_copy.h"
#include "platform/plain_file.h"

namespace nerit {

namespace {

// Less than this goes through the document's read-ahead window, which serves the small
// files that lie side by side with one read; a kernel copy each would cost more.
constexpr std::uint32_t kKernelCopyMinBytes = 16 * iso::kSectorSize;
// The most one kernel copy of image data moves before its pieces are reported: progress
// then moves in steps of 8 MiB, while the calls cost nothing beside the copying.
constexpr std::uint64_t kKernelRunBytes = 64 * std::uint64_t{kPieceBytes};

}  // namespace

ImageDataCopier::ImageDataCopier(NeritISOControl& document) : document_(document) {}

ResultCode ImageDataCopier::Copy(const std::vector<DataExtent>& extents, int target,
                                 const std::function<void(std::uint64_t)>& pieceDone) {
    std::uint64_t targetStart = 0;
    for (const DataExtent& extent : extents) {
        if (const ResultCode copied =
                CopyExtent(extent.FirstDataSector(), extent.bytes, target, targetStart, pieceDone);
            !Succeeded(copied)) {
            return copied;
        }
        targetStart += extent.bytes;
    }
    return ResultCode::kSuccess;
}

ResultCode ImageDataCopier::CopyExtent(std::uint64_t firstSector, std::uint32_t size, int target,
                                       std::uint64_t targetStart,
                                       const std::function<void(std::uint64_t)>& pieceDone) {
    const auto report = [&pieceDone, targetStart](std::uint32_t done) {
        if (pieceDone) {
            pieceDone(targetStart + done);
        }
    };
    const std::uint64_t start = firstSector * iso::kSectorSize;
    for (std::uint32_t done = 0; done < size;) {
        // The kernel copies whole runs of pieces; each piece is reported as if it had been
        // copied on its own.
        const std::uint32_t runEnd =
            done + CopyRunInKernel(start + done, size - done, target, targetStart + done);
        while (done < runEnd) {
            done += std::min(kPieceBytes, runEnd - done);
            report(done);
        }
        if (done == size) {
            break;
        }
        const std::uint32_t length = std::min(kPieceBytes, size - done);
        if (const ResultCode copied = CopyPiece(firstSector + done / iso::kSectorSize, length,
                                                target, targetStart + done);
            !Succeeded(copied)) {
            return copied;
        }
        done += length;
        report(done);
    }
    return ResultCode::kSuccess;
}

ResultCode ImageDataCopier::CopyPiece(std::uint64_t sector, std::uint32_t length, int target,
                                      std::uint64_t targetOffset) {
    if (sector > std::numeric_limits<std::uint32_t>::max()) {
        return ResultCode::kReadFailed;
    }
    const ResultCode read = document_.ReadSectors(static_cast<std::uint32_t>(sector),
                                                  iso::SectorsForBytes(length), buffer_);
    if (!Succeeded(read)) {
        return read;
    }
    return WriteAt(target, targetOffset, buffer_.data(), length) == length ? ResultCode::kSuccess
                                                                           : ResultCode::kFailed;
}

// How much of the rest, from logical byte position on, the kernel may copy in one run: whole
// pieces (or all up to the end of the file) whose sectors lie in the image, so that a piece
// the image does not hold is left to the read path, which reports it; 0 for none.
std::uint32_t ImageDataCopier::KernelRunLength(std::uint64_t position, std::uint32_t rest) {
    if (!kernelCopy_ || document_.Source() == nullptr || rest < kKernelCopyMinBytes) {
        return 0;
    }
    const std::uint64_t logicalSize = document_.LogicalSize();
    const std::uint64_t available = logicalSize > position ? logicalSize - position : 0;
    std::uint64_t run = std::min<std::uint64_t>(rest, kKernelRunBytes);
    if (std::uint64_t{iso::SectorsForBytes(static_cast<std::uint32_t>(run))} * iso::kSectorSize >
        available) {
        run = available / kPieceBytes * kPieceBytes;
    }
    return run < kKernelCopyMinBytes ? 0 : static_cast<std::uint32_t>(run);
}

// Returns the bytes copied, whole pieces or all of the rest; what a failed run copied of its
// last piece is copied again by the read path. An error here says the kernel cannot copy
// between these files; an early end, that the container is shorter than it claimed.
std::uint32_t ImageDataCopier::CopyRunInKernel(std::uint64_t position, std::uint32_t rest,
                                               int target, std::uint64_t targetOffset) {
    const std::uint32_t run = KernelRunLength(position, rest);
    const auto range = run == 0 ? std::nullopt : document_.Source()->ContiguousRange(position, run);
    if (!range) {
        return 0;
    }
    const std::uint64_t copied =
        KernelCopyRange(range->descriptor, range->offset, target, targetOffset, run);
    if (copied < run) {
        kernelCopy_ = errno == 0;
        return static_cast<std::uint32_t>(copied) / kPieceBytes * kPieceBytes;
    }
    // Extracted files are mostly synced soon after (by the user, or by the program that was
    // handed them): their disk writes begin while the next runs are copied.
    StartWriteBack(target, targetOffset, run);
    return run;
}

ResultCode CopyDiskFile(int source, int target) {
    struct stat status {};
    if (::fstat(source, &status) != 0 || status.st_size < 0) {
        return ResultCode::kFailed;
    }
    const auto length = static_cast<std::uint64_t>(status.st_size);
    return CopyFileRange(source, 0, target, 0, length) == length ? ResultCode::kSuccess
                                                                 : ResultCode::kFailed;
}

}  // namespace nerit
