#include "writer/in_place_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/image_containers.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/nerit_iso_node_tree.h"
#include "core/tree_walk.h"
#include "platform/unique_fd.h"
#include "writer/directory_tree_runs.h"
#include "writer/image_writer.h"
#include "writer/output_control.h"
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

// The parts of runs that no run of taken (sorted, disjoint) covers, sorted and disjoint.
std::vector<SectorRun> Uncovered(std::vector<SectorRun> runs, const std::vector<SectorRun>& taken) {
    std::sort(runs.begin(), runs.end(),
              [](const SectorRun& a, const SectorRun& b) { return a.start < b.start; });
    std::vector<SectorRun> pieces;
    std::uint64_t done = 0;
    auto next = taken.begin();
    for (const SectorRun& run : runs) {
        const std::uint64_t end = std::uint64_t{run.start} + run.count;
        for (std::uint64_t from = std::max<std::uint64_t>(run.start, done); from < end;) {
            while (next != taken.end() && std::uint64_t{next->start} + next->count <= from) {
                ++next;
            }
            if (next != taken.end() && next->start <= from) {
                from = std::uint64_t{next->start} + next->count;
                continue;
            }
            const std::uint64_t stop =
                next == taken.end() ? end : std::min<std::uint64_t>(end, next->start);
            pieces.push_back(
                {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(stop - from)});
            from = stop;
        }
        done = std::max(done, end);
    }
    return pieces;
}

// Everything the old image reaches stays taken until the new tree is on disk, so a save that
// stops part-way leaves the old image whole. Let go before the volume's end is taken, which
// then counts only what the new image reaches.
class OldImageHold {
  public:
    void Take(NeritISOControl& document, NeritISOMemMgr& allocator) {
        const std::vector<SectorRun>& footprint = document.OpenedFootprint();
        for (const SectorRun& run : footprint) {
            Hold(allocator.AllocateAt(run.start, run.count, false));
        }
        for (const SectorRun& run : Uncovered(DirectoryTreeRuns(document), footprint)) {
            Hold(allocator.AllocateAt(run.start, run.count, true));
        }
    }
    void Release(NeritISOMemMgr& allocator) {
        for (const SectorExtent* extent : held_) {
            allocator.Release(extent);
        }
        held_.clear();
    }

  private:
    void Hold(const SectorAllocation& taken) {
        if (Succeeded(taken.result)) {
            held_.push_back(taken.extent);
        }
    }

    std::vector<const SectorExtent*> held_;
};

// The descriptor set gets its sectors: those the old set held, and more after them.
ResultCode ReserveDescriptors(const NeritISOControl& document, NeritISOMemMgr& allocator) {
    const std::uint32_t needed =
        2 + (document.Joliet() ? 1U : 0U) + (document.HasBootRecord() ? 1U : 0U);
    const std::uint32_t terminator = document.Descriptors().terminatorIndex;
    const std::uint32_t held = terminator - iso::kFirstDescriptorSector + 1;
    if (needed > held) {
        return allocator.AllocateAt(terminator + 1, needed - held, true).result;
    }
    return ResultCode::kSuccess;
}

Outcome FlushToDisk(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid() || ::fsync(file.Get()) != 0) {
        return {FailedWriteResult(errno), PathCause("Can't write", path, errno)};
    }
    return ResultCode::kSuccess;
}

// The sectors a save may place things in: a container whose sectors other data follows (a
// Nero image's chunk list) may not grow into it, so what does not fit among its sectors fails
// to be placed, and the save with it.
std::uint32_t Capacity(const SectorMappedFile& container) {
    const auto limit = container.SectorLimit();
    return limit ? std::min(*limit, iso::kMaxImageSectors) : iso::kMaxImageSectors;
}

// The image file opened a second time, to be written through: the document goes on reading
// through its own source, which stays as it was opened.
Outcome OpenForWriting(const std::string& path, std::unique_ptr<SectorMappedFile>& container) {
    container = NewContainerForName(path);
    if (container->Open(path, "rb+")) {
        return ResultCode::kSuccess;
    }
    if (errno == ENOTSUP) {
        return {ResultCode::kCannotWriteImage,
                "Can't write " + path +
                    " in place: its raw sectors are of a kind that cannot be written; save it as "
                    "a new image"};
    }
    return {ResultCode::kCannotWriteImage, PathCause("Can't write", path, errno)};
}

// The new tree and, once it is durable and no cancel came, the descriptors. An exception is
// a failure like any other, so the file is put back either way.
Outcome WriteTree(NeritISOControl& document, SectorMappedFile& container, NeritISOMemMgr& allocator,
                  const Job& job, std::optional<std::uint32_t> treeLimit,
                  std::uint32_t& volumeSectors) {
    const std::string& path = document.FileName();
    return Guarded([&]() -> Outcome {
        OldImageHold hold;
        hold.Take(document, allocator);
        if (const ResultCode reserved = ReserveDescriptors(document, allocator);
            !Succeeded(reserved)) {
            return reserved;
        }
        NeritOuputControl out(document, allocator, container, false, job, path);
        if (treeLimit) {
            out.PlaceTreeInOrder(*treeLimit);
        }
        out.AddProgress(iso::kSystemAreaSectors);
        Outcome flushed;
        const ResultCode written = WriteVolume(out, volumeSectors, [&] {
            if (out.CancelRequested()) {
                return ResultCode::kCancelled;
            }
            hold.Release(allocator);
            flushed = FlushToDisk(path);
            return flushed.code;
        });
        if (!flushed.Ok()) {
            return flushed;
        }
        return {written, Succeeded(written) ? out.NotesText() : out.Cause()};
    });
}

// One pass: the new tree into free sectors (by best fit, or in order below treeLimit), made
// durable, then the descriptors.
Outcome WriteInPlace(NeritISOControl& document, const Job& job,
                     std::optional<std::uint32_t> treeLimit) {
    const std::string path = document.FileName();
    struct stat before {};
    const std::uint64_t length =
        ::stat(path.c_str(), &before) == 0 ? static_cast<std::uint64_t>(before.st_size) : 0;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (Outcome space =
            CheckDiskSpace(folder.empty() ? "." : folder, BytesNeeded(document, length));
        !space.Ok()) {
        return space;
    }
    std::unique_ptr<SectorMappedFile> container;
    if (Outcome opened = OpenForWriting(path, container); !opened.Ok()) {
        return opened;
    }
    document.ForgetReadAhead();
    NeritISOMemMgr allocator(Capacity(*container));
    std::uint32_t volumeSectors = 0;
    Outcome result = WriteTree(document, *container, allocator, job, treeLimit, volumeSectors);
    if (result.Ok()) {
        // Only once the new descriptors are on disk may what the old ones point at be cut off.
        const Outcome flushed = FlushToDisk(path);
        if (!flushed.Ok()) {
            result = flushed;
        }
        container->EndAfterSectors(volumeSectors);
        container->Close();
    } else {
        container->Close();
        ::truncate(path.c_str(), static_cast<off_t>(length));
    }
    document.ForgetReadAhead();
    return result;
}

// The lowest sector of file data the tree lists, or none.
std::uint32_t LowestDataSector(const NeritISONodeTree& root) {
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
    VisitFiles(root, [&lowest](const NeritISONodeObject& file) {
        if (file.Size() != 0) {
            lowest = std::min(lowest, file.Lba());
        }
        return true;
    });
    return lowest;
}

// The first pass had to put the new tree where the old image left room, mostly behind the
// data, but readers that only go forwards through an image (libarchive) need every directory
// in front of what it lists. With the new descriptors written, the old tree's sectors are free:
// the tree is written once more, in order, in front of all file data. When it does not fit
// there, or the saved image does not load cleanly, the first pass stands.
void MoveTreeToFront(const std::string& path) {
    NeritISOControl saved;
    if (!Succeeded(saved.Open(path)) || saved.DamagedEntries() != 0) {
        return;
    }
    saved.SetModified(true);
    WriteInPlace(saved, Job(), LowestDataSector(*saved.Root()));
    saved.Close();
}

}  // namespace

Outcome SaveInPlace(NeritISOControl& document, const Job& job) {
    Outcome result = WriteInPlace(document, job, std::nullopt);
    if (result.Ok()) {
        MoveTreeToFront(document.FileName());
    }
    return result;
}

}  // namespace nerit
