#include "writer/output_control.h"

#include <algorithm>
#include <cerrno>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/outcome.h"
#include "core/sector_mapped_file.h"
#include "platform/file_copy.h"
#include "platform/plain_file.h"

namespace nerit {

namespace {

// Data moves between progress reports in pieces of at most 64 sectors through memory; the
// kernel moves runs of up to this much, neighbouring copies joined into one.
constexpr std::uint32_t kPieceSectors = 64;
constexpr std::uint64_t kKernelRunBytes = std::uint64_t{8} << 20U;
// Small writes that follow each other are gathered up to this much, in one buffer kept for the
// whole save: fresh memory costs a page fault per page.
constexpr std::size_t kCombinedBytes = std::size_t{256} << 10U;

// Runs at least this long start their write-back as soon as they are copied.
constexpr std::uint64_t kWriteBackBytes = std::uint64_t{1} << 20U;

}  // namespace

NeritOuputControl::NeritOuputControl(NeritISOControl& document, NeritISOMemMgr& allocator,
                                     SectorMappedFile& output, bool newLayout, const Job& job,
                                     std::string outputName)
    : document_(document),
      allocator_(allocator),
      output_(output),
      newLayout_(newLayout),
      job_(job),
      outputName_(std::move(outputName)),
      tracksMoves_(document.HasBootRecord() ||
                   document.SourceSystemArea().kind != SystemAreaKind::kNone) {}

std::string NeritOuputControl::NotesText() const {
    std::string text;
    for (const std::string& note : notes_) {
        text += text.empty() ? note : "\n" + note;
    }
    return text;
}

void NeritOuputControl::NoteMoved(std::uint32_t from, Moved moved) {
    if (tracksMoves_) {
        moved_.try_emplace(from, moved);
    }
}

std::optional<NeritOuputControl::Moved> NeritOuputControl::MovedTo(std::uint32_t from) const {
    const auto found = moved_.find(from);
    return found == moved_.end() ? std::nullopt : std::optional(found->second);
}

void NeritOuputControl::NoteCause(std::string cause) {
    if (cause_.empty()) {
        cause_ = std::move(cause);
    }
}

ResultCode NeritOuputControl::WriteFailed(int error) {
    NoteCause(PathCause("Can't write", outputName_, error));
    return FailedWriteResult(error);
}

// Copies one run in the kernel; shortResult when the source ended first, the write's code when
// a write failed. The save ends with fsync: a long run's write-back starts at once, and the
// hook hears of it, so the disk works while the rest is copied and laid out. A run of at most
// 8 MiB leaves the device's queue room, so that does not wait for earlier writes; short runs
// are left to the fsync, which writes them together instead of one small write each.
ResultCode NeritOuputControl::CopyRun(int from, std::uint64_t fromOffset, int to,
                                      std::uint64_t toOffset, std::uint64_t length,
                                      ResultCode shortResult) {
    errno = 0;
    if (CopyFileRange(from, fromOffset, to, toOffset, length) != length) {
        return errno == 0 ? shortResult : WriteFailed(errno);
    }
    if (length >= kWriteBackBytes) {
        StartWriteBack(to, toOffset, length);
        if (dataWritten_) {
            dataWritten_();
        }
    }
    return ResultCode::kSuccess;
}

ResultCode NeritOuputControl::WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t position) {
    // Directories come one after another, a sector or two each: they are gathered into one
    // write, which tens of thousands of folders otherwise spend in system calls.
    const bool follows = !combined_.empty() && combinedAt_ + combined_.size() == position;
    if (follows && combined_.size() + bytes.size() <= kCombinedBytes) {
        combined_.insert(combined_.end(), bytes.begin(), bytes.end());
        return ResultCode::kSuccess;
    }
    if (const ResultCode flushed = WriteCombined(); !Succeeded(flushed)) {
        return flushed;
    }
    if (bytes.size() < kCombinedBytes) {
        combined_.reserve(kCombinedBytes);
        combined_.assign(bytes.begin(), bytes.end());
        combinedAt_ = position;
        return ResultCode::kSuccess;
    }
    return WriteThrough(bytes, position);
}

ResultCode NeritOuputControl::WriteCombined() {
    if (combined_.empty()) {
        return ResultCode::kSuccess;
    }
    const ResultCode written = WriteThrough(combined_, combinedAt_);
    combined_.clear();
    return written;
}

ResultCode NeritOuputControl::WriteThrough(std::span<const std::uint8_t> bytes,
                                           std::uint64_t position) {
    output_.Seek(static_cast<std::int64_t>(position), kSeekFromStart);
    for (std::size_t done = 0; done < bytes.size();) {
        const auto piece = static_cast<std::uint32_t>(
            std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30U));
        errno = 0;
        if (output_.Write(bytes.data() + done, piece) != piece) {
            return WriteFailed(errno);
        }
        done += piece;
    }
    return ResultCode::kSuccess;
}

ResultCode NeritOuputControl::CopySectors(std::uint32_t destination, std::uint32_t source,
                                          std::uint32_t count) {
    const std::uint64_t length = std::uint64_t{count} * iso::kSectorSize;
    const SectorSource* image = document_.Source();
    const auto from =
        image == nullptr ? std::nullopt
                         : image->ContiguousRange(std::uint64_t{source} * iso::kSectorSize, length);
    const auto to = output_.WritableRange(std::uint64_t{destination} * iso::kSectorSize, length);
    // The kernel cannot read past the image's end for us to notice: such runs go the slow way.
    const bool inImage =
        std::uint64_t{source} * iso::kSectorSize + length <= document_.LogicalSize();
    if (from && to && inImage && count > 0) {
        AddProgress(count);
        return QueueKernelCopy({from->descriptor, from->offset, to->descriptor, to->offset, length},
                               ResultCode::kReadFailed);
    }
    return CopyThroughMemory(destination, source, count);
}

SectorAllocation NeritOuputControl::PlaceTree(std::uint32_t sectors) {
    if (!treeInOrder_) {
        return allocator_.Allocate(sectors);
    }
    const SectorAllocation placed = allocator_.AllocateFirstFit(treeCursor_, sectors, treeLimit_);
    if (Succeeded(placed.result)) {
        treeCursor_ = placed.extent->start + placed.extent->count;
    }
    return placed;
}

void NeritOuputControl::PlaceTreeInOrder(std::uint32_t limit) {
    treeInOrder_ = true;
    treeCursor_ = 0;
    treeLimit_ = limit;
}

void NeritOuputControl::Keep(std::uint32_t start, std::uint32_t sectors) {
    if (sectors != 0) {
        keptEnd_ = std::max(keptEnd_, start + sectors);
    }
}

ResultCode NeritOuputControl::CopyThroughMemory(std::uint32_t destination, std::uint32_t source,
                                                std::uint32_t count) {
    for (std::uint32_t done = 0; done < count;) {
        if (CancelRequested()) {
            return ResultCode::kCancelled;
        }
        const std::uint32_t piece = std::min(kPieceSectors, count - done);
        if (const ResultCode read = document_.ReadSectors(source + done, piece, buffer_);
            !Succeeded(read)) {
            return read;
        }
        if (const ResultCode written =
                WriteAt(buffer_, std::uint64_t{destination + done} * iso::kSectorSize);
            !Succeeded(written)) {
            return written;
        }
        AddProgress(piece);
        done += piece;
    }
    return ResultCode::kSuccess;
}

ResultCode NeritOuputControl::CopyDiskData(int source, std::uint64_t length,
                                           std::uint32_t destination) {
    const std::uint64_t start = std::uint64_t{destination} * iso::kSectorSize;
    const auto to = output_.WritableRange(start, length);
    for (std::uint64_t done = 0; done < length;) {
        if (CancelRequested()) {
            return ResultCode::kCancelled;
        }
        const std::uint64_t run = std::min(kKernelRunBytes, length - done);
        if (to) {
            if (const ResultCode copied = CopyRun(source, done, to->descriptor, to->offset + done,
                                                  run, ResultCode::kReadFailed);
                !Succeeded(copied)) {
                return copied;
            }
        } else {
            buffer_.resize(run);
            errno = 0;
            if (ReadAt(source, done, buffer_.data(), run) != run) {
                return ResultCode::kReadFailed;
            }
            if (const ResultCode written = WriteAt(buffer_, start + done); !Succeeded(written)) {
                return written;
            }
        }
        AddProgress(iso::SectorsForBytes(static_cast<std::uint32_t>(run)));
        done += run;
    }
    return ResultCode::kSuccess;
}

ResultCode NeritOuputControl::QueueKernelCopy(const KernelCopy& copy, ResultCode shortResult) {
    const bool joins = pending_.length > 0 && pending_.from == copy.from &&
                       pending_.to == copy.to &&
                       pending_.fromOffset + pending_.length == copy.fromOffset &&
                       pending_.toOffset + pending_.length == copy.toOffset &&
                       pending_.length + copy.length <= kKernelRunBytes;
    if (joins) {
        pending_.length += copy.length;
        return ResultCode::kSuccess;
    }
    const ResultCode result = RunKernelCopy();
    pending_ = copy;
    pendingShortResult_ = shortResult;
    return result;
}

ResultCode NeritOuputControl::RunKernelCopy() {
    if (pending_.length == 0) {
        return ResultCode::kSuccess;
    }
    const KernelCopy copy = pending_;
    pending_ = {};
    for (std::uint64_t done = 0; done < copy.length;) {
        const std::uint64_t run = std::min(kKernelRunBytes, copy.length - done);
        if (const ResultCode copied = CopyRun(copy.from, copy.fromOffset + done, copy.to,
                                              copy.toOffset + done, run, pendingShortResult_);
            !Succeeded(copied)) {
            return copied;
        }
        done += run;
    }
    return ResultCode::kSuccess;
}

ResultCode NeritOuputControl::Flush() {
    const ResultCode copied = RunKernelCopy();
    const ResultCode written = WriteCombined();
    return Succeeded(copied) ? written : copied;
}

ResultCode NeritOuputControl::DataWritten() {
    const ResultCode flushed = Flush();
    if (Succeeded(flushed) && dataWritten_) {
        dataWritten_();
    }
    return flushed;
}

void NeritOuputControl::ReportNode(const NeritISONodeObject* node) {
    job_.Report({JobProgress::Kind::kEntry, progress_, document_.UsedSectors(), node});
}

void NeritOuputControl::AddProgress(std::uint64_t sectors) {
    // The document's sector total is an estimate: the progress never goes past it.
    progress_ = std::min<std::uint64_t>(progress_ + sectors, document_.UsedSectors());
    job_.Report({JobProgress::Kind::kUnits, progress_, document_.UsedSectors()});
}

}  // namespace nerit
