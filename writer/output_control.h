// The output driver of one save (NeritOuputControl): where the new image goes and which
// allocator places its extents, the progress so far, and the path records gathered on the way. It
// moves data in the kernel where source and output hold it in one piece, joining neighbouring
// copies into one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/job.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/result_code.h"

namespace nerit {

class NeritISOControl;
class NeritISONodeObject;
class SectorMappedFile;

// One path table record under construction (RAW_PATH_ISO).
struct PathRecord {
    std::vector<std::uint8_t> identifier;
    std::uint32_t extent = 0;
    std::uint32_t parent = 0;  // while building: the parent's index within its level
};
// Path records by directory level, the root's at level 0 (RAW_PATH_TABLE_ARRAY).
using PathTableLevels = std::vector<std::vector<PathRecord>>;

class NeritOuputControl {
  public:
    // The job's progress hears of the sectors written and the entries; its cancel is read
    // between files and between the pieces of long copies. outputName names the output in
    // failure causes.
    NeritOuputControl(NeritISOControl& document, NeritISOMemMgr& allocator,
                      SectorMappedFile& output, bool newLayout, const Job& job,
                      std::string outputName = {});

    NeritISOControl& Document() const { return document_; }
    NeritISOMemMgr& Allocator() const { return allocator_; }
    SectorMappedFile& Output() const { return output_; }
    bool NewLayout() const { return newLayout_; }

    // Sectors for a directory: by the allocator's best fit, or, once PlaceTreeInOrder was
    // called, one after another in ascending order, all ending by limit.
    SectorAllocation PlaceTree(std::uint32_t sectors);
    void PlaceTreeInOrder(std::uint32_t limit);
    // Notes sectors of the old image that the new one still reaches (saving in place): the
    // new volume ends after them.
    void Keep(std::uint32_t start, std::uint32_t sectors);
    std::uint32_t KeptEnd() const { return keptEnd_; }

    // Writes bytes at a logical position of the output; small writes may wait for Flush.
    ResultCode WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t position);
    // Copies whole sectors of the source image into the output.
    ResultCode CopySectors(std::uint32_t destination, std::uint32_t source, std::uint32_t count);
    // Copies length bytes of an open disk file to the output from a sector on.
    ResultCode CopyDiskData(int source, std::uint64_t length, std::uint32_t destination);
    // Finishes the copies and writes still waiting to be joined with the next.
    ResultCode Flush();
    // Called once every file's data is placed and copied: flushes, then tells the hook.
    ResultCode DataWritten();
    // The hook hears of data on its way to the disk: after every long run the kernel copied,
    // and once all files are written.
    void OnDataWritten(std::function<void()> hook) { dataWritten_ = std::move(hook); }

    void ReportNode(const NeritISONodeObject* node);
    void AddProgress(std::uint64_t sectors);
    bool CancelRequested() const { return job_.CancelRequested(); }

    // The first failure's cause in words; later ones, which follow from it, are dropped.
    void NoteCause(std::string cause);
    const std::string& Cause() const { return cause_; }
    // What a save that succeeds tells besides: parts of the source it kept as they were
    // without knowing what they mean, one line each.
    void AddNote(std::string note) { notes_.push_back(std::move(note)); }
    // The notes, a line each; empty when there are none.
    std::string NotesText() const;

    // Where data of the source image went, by its first sector (the same one when it stays),
    // for what points at it from outside the tree: boot catalog entries, partition tables.
    // Kept only for images that have such pointers.
    struct Moved {
        std::uint32_t to = 0;
        std::uint32_t sectors = 0;
    };
    void NoteMoved(std::uint32_t from, Moved moved);
    std::optional<Moved> MovedTo(std::uint32_t from) const;

    PathTableLevels& PrimaryLevels() { return primaryLevels_; }
    PathTableLevels& JolietLevels() { return jolietLevels_; }

  private:
    struct KernelCopy {
        int from = -1;
        std::uint64_t fromOffset = 0;
        int to = -1;
        std::uint64_t toOffset = 0;
        std::uint64_t length = 0;
    };
    ResultCode CopyRun(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                       std::uint64_t length, ResultCode shortResult);
    ResultCode WriteFailed(int error);
    ResultCode QueueKernelCopy(const KernelCopy& copy, ResultCode shortResult);
    ResultCode RunKernelCopy();
    ResultCode WriteCombined();
    ResultCode WriteThrough(std::span<const std::uint8_t> bytes, std::uint64_t position);
    ResultCode CopyThroughMemory(std::uint32_t destination, std::uint32_t source,
                                 std::uint32_t count);

    NeritISOControl& document_;
    NeritISOMemMgr& allocator_;
    SectorMappedFile& output_;
    bool newLayout_;
    const Job& job_;
    std::uint64_t progress_ = 0;
    bool treeInOrder_ = false;
    std::uint32_t treeCursor_ = 0;
    std::uint32_t treeLimit_ = 0;
    std::uint32_t keptEnd_ = 0;
    PathTableLevels primaryLevels_;
    PathTableLevels jolietLevels_;
    KernelCopy pending_;
    ResultCode pendingShortResult_ = ResultCode::kReadFailed;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> combined_;
    std::uint64_t combinedAt_ = 0;
    std::function<void()> dataWritten_;
    std::string outputName_;
    std::string cause_;
    std::vector<std::string> notes_;
    bool tracksMoves_ = false;
    std::unordered_map<std::uint32_t, Moved> moved_;
};

}  // namespace nerit
