#include "writer/image_layout.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/nerit_iso_node_tree.h"
#include "core/outcome.h"
#include "core/tree_walk.h"
#include "platform/plain_file.h"
#include "writer/directory_identifiers.h"
#include "writer/output_control.h"
#include "writer/rock_ridge_fields.h"
#include "writer/system_area_update.h"
#include "writer/system_use_layout.h"

namespace nerit {

namespace {

// A directory's extent in one hierarchy while its records are packed: none crosses a sector
// boundary, so a record that does not fit in the rest of a sector starts the next.
class DirectoryExtent {
  public:
    // start: the bytes of its records for itself and its parent, which come first.
    explicit DirectoryExtent(std::size_t start = iso::kDirectoryStartBytes)
        : bytes_(iso::kSectorSize, 0), next_(start) {}

    void Pack(const RecordBytes& record) {
        Reserve(record.length);
        std::copy_n(record.bytes.begin(), record.length,
                    bytes_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ += record.length;
    }
    // Makes room for a record of this length without writing it, to learn the size.
    void Reserve(std::size_t length) {
        if (next_ + length > bytes_.size()) {
            next_ = bytes_.size();
            bytes_.resize(bytes_.size() + iso::kSectorSize, 0);
        }
    }
    void Skip(std::size_t length) {
        Reserve(length);
        next_ += length;
    }
    void Put(std::size_t offset, const RecordBytes& record) {
        std::copy_n(record.bytes.begin(), record.length,
                    bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    std::uint32_t Sectors() const {
        return static_cast<std::uint32_t>(bytes_.size() / iso::kSectorSize);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t next_;
};

// Room a record of the identifier leaves for System Use entries.
std::size_t SystemUseRoom(std::size_t identifierLength) {
    return iso::kMaxRecordLength - RecordLength(identifierLength);
}

std::uint32_t SubfolderCount(const NeritISONodeObject& node) {
    if (!node.IsDirectory()) {
        return 0;
    }
    const auto& children = static_cast<const NeritISONodeTree&>(node).Children();
    return static_cast<std::uint32_t>(std::count_if(
        children.begin(), children.end(), [](const auto& child) { return child->IsDirectory(); }));
}

// One directory of the layout, in path table order.
struct PlannedDirectory {
    const NeritISONodeTree* node = nullptr;
    std::size_t parent = 0;      // index in the plan; the root is its own parent
    std::size_t position = 0;    // among the parent's children
    std::size_t subfolders = 0;  // index of its first subfolder; the rest follow in order
    std::uint32_t level = 0;
    std::uint32_t primaryIndex = 0;  // of its path record within its level
    std::uint32_t jolietIndex = 0;
    const SectorExtent* primary = nullptr;
    const SectorExtent* joliet = nullptr;
    const SectorExtent* continuation = nullptr;  // its Rock Ridge entries that outgrew records
};

// The primary records of one directory with their Rock Ridge entries, in the order they are
// laid out, so that sizing and writing split the entries alike.
class RockRidgeRecords {
  public:
    RockRidgeRecords(bool on, std::uint32_t continuationStart)
        : on_(on), layout_(continuationStart) {}

    // The System Use bytes of a record of node with an identifier of that length.
    std::vector<std::uint8_t> For(const NeritISONodeObject& node, RockRidgeRecord kind,
                                  std::size_t identifierLength) {
        if (!on_) {
            return {};
        }
        entries_.clear();
        AppendRockRidge(node, kind, SubfolderCount(node), entries_);
        return layout_.Place(entries_, SystemUseRoom(identifierLength));
    }
    const SystemUseLayout& Layout() const { return layout_; }

  private:
    bool on_;
    SystemUseLayout layout_;
    std::vector<std::uint8_t> entries_;
};

// Where a file's data went: all its records need besides what the node says.
struct PlacedData {
    std::uint32_t extent = 0;
    std::uint32_t dataLength = 0;
};

RecordFields FileFields(const NeritISONodeObject& file, PlacedData placed) {
    return {placed.extent, placed.dataLength, file.Date(), 0,
            file.FromDisk() ? std::uint8_t{0} : file.ExtAttrLength()};
}

// Gives every planned directory's children their short names, as a save needs them all, and
// the identifiers that must differ from the plain ones. Each directory makes its own without
// the others, so a second thread takes the later third of the entries: the data cannot be
// placed before the directories' sizes are known. A third, as the thread starts late and its
// first allocations touch fresh pages of a heap of its own.
void NameChildren(const std::vector<PlannedDirectory>& plan,
                  std::vector<DirectoryIdentifiers>& identifiers, bool joliet) {
    std::size_t entries = 0;
    for (const PlannedDirectory& directory : plan) {
        entries += directory.node->Children().size();
    }
    std::size_t split = 0;
    for (std::size_t first = 0; split < plan.size() && first < entries * 2 / 3; ++split) {
        first += plan[split].node->Children().size();
    }
    identifiers.resize(plan.size());
    const auto make = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at) {
            identifiers[at] = DirectoryIdentifiers(*plan[at].node, joliet);
        }
    };
    std::exception_ptr failure;
    std::jthread later([&] {
        try {
            make(split, plan.size());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    make(0, split);
    later.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

class Layout {
  public:
    explicit Layout(NeritOuputControl& out)
        : out_(out),
          joliet_(out.Document().Joliet()),
          // Saved in place, an image keeps its kind: one without Rock Ridge gains none, as its
          // tree, grown by the entries, would no longer fit where the old one lay in front of the
          // data.
          rockRidge_(out.Document().WritesRockRidge() &&
                     (out.NewLayout() || out.Document().RockRidge())) {}

    ResultCode Run(const NeritISONodeTree& root, RootRecords& records);

  private:
    ResultCode Plan(const NeritISONodeTree& root);
    void AddPathRecords();
    ResultCode PlaceDirectories();
    ResultCode PlaceFiles(const PlannedDirectory& directory);
    ResultCode WriteDirectory(std::size_t at);
    ResultCode PlaceFile(const NeritISONodeObject& file, PlacedData& placed);
    ResultCode PlaceDiskData(const NeritISONodeObject& file, PlacedData& placed);
    ResultCode PlaceImageData(const NeritISONodeObject& file, PlacedData& placed);
    // Files where partitions of the system area start take those sectors again, before
    // anything else is placed.
    void PinPartitionFiles(const NeritISONodeTree& root);
    RecordFields DirectoryFields(const PlannedDirectory& directory, bool jolietHierarchy) const;
    std::uint32_t AppendPathRecord(PathTableLevels& levels, std::uint32_t level, PathRecord record);

    // The records of a directory for itself and its parent, which start its primary extent.
    std::pair<RecordBytes, RecordBytes> OwnRecords(std::size_t at,
                                                   RockRidgeRecords& rockRidge) const;

    NeritOuputControl& out_;
    bool joliet_;
    bool rockRidge_;
    // A failed save drops its allocator with everything placed in it.
    std::vector<PlannedDirectory> plan_;
    // The identifiers of each planned directory's children, where they differ from the plain ones.
    std::vector<DirectoryIdentifiers> identifiers_;
    // How many files the plan's directories hold; where each one's data went, in the order of
    // the directories and their children; and the next one whose records are written.
    std::size_t fileCount_ = 0;
    std::vector<PlacedData> files_;
    std::unordered_map<const NeritISONodeObject*, const SectorExtent*> pinned_;
    std::size_t nextFile_ = 0;
};

std::uint32_t Layout::AppendPathRecord(PathTableLevels& levels, std::uint32_t level,
                                       PathRecord record) {
    if (levels.size() <= level) {
        levels.resize(level + 1);
    }
    levels[level].push_back(std::move(record));
    return static_cast<std::uint32_t>(levels[level].size() - 1);
}

// The directories level by level, each level's grouped by parent in the parents' order and
// then in the children's order: the order of the path tables.
ResultCode Layout::Plan(const NeritISONodeTree& root) {
    plan_.push_back({&root, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr});
    for (std::size_t at = 0; at < plan_.size(); ++at) {
        plan_[at].subfolders = plan_.size();
        const NeritISONodeTree::ChildList& children = plan_[at].node->Children();
        for (std::size_t position = 0; position < children.size(); ++position) {
            const NeritISONodeObject& child = *children[position];
            if (!child.IsDirectory()) {
                ++fileCount_;
                continue;
            }
            if (child.Name().empty()) {
                return ResultCode::kUnnamedEntry;
            }
            plan_.push_back({static_cast<const NeritISONodeTree*>(&child), at, position, 0,
                             plan_[at].level + 1, 0, 0, nullptr, nullptr, nullptr});
        }
    }
    return ResultCode::kSuccess;
}

void Layout::AddPathRecords() {
    const std::vector<std::uint8_t> self{iso::kSelfIdentifier};
    for (std::size_t at = 0; at < plan_.size(); ++at) {
        const PlannedDirectory directory = plan_[at];
        const bool isRoot = at == 0;
        const DirectoryIdentifiers& siblings = identifiers_[directory.parent];
        const std::uint32_t primaryParent = isRoot ? 1 : plan_[directory.parent].primaryIndex;
        plan_[at].primaryIndex =
            AppendPathRecord(out_.PrimaryLevels(), directory.level,
                             {isRoot ? self : siblings.Primary(directory.position, *directory.node),
                              0, primaryParent});
        if (joliet_) {
            const std::uint32_t jolietParent = isRoot ? 1 : plan_[directory.parent].jolietIndex;
            plan_[at].jolietIndex = AppendPathRecord(
                out_.JolietLevels(), directory.level,
                {isRoot ? self : siblings.Joliet(directory.position, *directory.node), 0,
                 jolietParent});
        }
    }
}

std::pair<RecordBytes, RecordBytes> Layout::OwnRecords(std::size_t at,
                                                       RockRidgeRecords& rockRidge) const {
    const PlannedDirectory& directory = plan_[at];
    const PlannedDirectory& parent = plan_[directory.parent];
    const bool fieldsKnown = directory.primary != nullptr && parent.primary != nullptr;
    const RecordFields self = fieldsKnown ? DirectoryFields(directory, false) : RecordFields{};
    const RecordFields up = fieldsKnown ? DirectoryFields(parent, false) : RecordFields{};
    const std::vector<std::uint8_t> selfUse = rockRidge.For(
        *directory.node, at == 0 ? RockRidgeRecord::kRootSelf : RockRidgeRecord::kSelf, 1);
    const std::vector<std::uint8_t> parentUse =
        rockRidge.For(*parent.node, RockRidgeRecord::kParent, 1);
    return {BuildSelfRecord(self, iso::kSelfIdentifier, selfUse),
            BuildSelfRecord(up, iso::kParentIdentifier, parentUse)};
}

ResultCode Layout::PlaceDirectories() {
    for (std::size_t at = 0; at < plan_.size(); ++at) {
        PlannedDirectory& directory = plan_[at];
        const DirectoryIdentifiers& identifiers = identifiers_[at];
        const NeritISONodeTree::ChildList& children = directory.node->Children();
        RockRidgeRecords rockRidge(rockRidge_, 0);
        const auto [self, up] = OwnRecords(at, rockRidge);
        DirectoryExtent primary(self.length + up.length);
        DirectoryExtent joliet;
        for (std::size_t position = 0; position < children.size(); ++position) {
            const NeritISONodeObject& child = *children[position];
            const std::size_t length = identifiers.PrimaryLength(position, child);
            primary.Skip(
                RecordLength(length, rockRidge.For(child, RockRidgeRecord::kEntry, length).size()));
            if (joliet_) {
                joliet.Skip(RecordLength(identifiers.JolietLength(position, child)));
            }
        }
        SectorAllocation placed = out_.PlaceTree(primary.Sectors());
        if (!Succeeded(placed.result)) {
            return placed.result;
        }
        directory.primary = placed.extent;
        out_.PrimaryLevels()[directory.level][directory.primaryIndex].extent = placed.extent->start;
        if (const std::uint32_t sectors = rockRidge.Layout().ContinuationSectors(); sectors > 0) {
            placed = out_.PlaceTree(sectors);
            if (!Succeeded(placed.result)) {
                return placed.result;
            }
            directory.continuation = placed.extent;
        }
        if (joliet_) {
            placed = out_.PlaceTree(joliet.Sectors());
            if (!Succeeded(placed.result)) {
                return placed.result;
            }
            directory.joliet = placed.extent;
            out_.JolietLevels()[directory.level][directory.jolietIndex].extent =
                placed.extent->start;
        }
    }
    return ResultCode::kSuccess;
}

RecordFields Layout::DirectoryFields(const PlannedDirectory& directory,
                                     bool jolietHierarchy) const {
    const SectorExtent& extent = jolietHierarchy ? *directory.joliet : *directory.primary;
    return {extent.start, extent.count * iso::kSectorSize, directory.node->Date(),
            iso::kFileFlagDirectory, 0};
}

ResultCode Layout::PlaceFiles(const PlannedDirectory& directory) {
    for (const auto& child : directory.node->Children()) {
        if (child->IsDirectory()) {
            continue;
        }
        if (out_.CancelRequested()) {
            return ResultCode::kCancelled;
        }
        if (const ResultCode result = PlaceFile(*child, files_.emplace_back());
            !Succeeded(result)) {
            return result;
        }
    }
    return ResultCode::kSuccess;
}

ResultCode Layout::WriteDirectory(std::size_t at) {
    const PlannedDirectory& directory = plan_[at];
    const DirectoryIdentifiers& identifiers = identifiers_[at];
    const NeritISONodeTree::ChildList& children = directory.node->Children();
    RockRidgeRecords rockRidge(rockRidge_,
                               directory.continuation ? directory.continuation->start : 0);
    const auto [self, up] = OwnRecords(at, rockRidge);
    DirectoryExtent primary(self.length + up.length);
    DirectoryExtent joliet;
    std::size_t subfolder = directory.subfolders;
    for (std::size_t position = 0; position < children.size(); ++position) {
        const NeritISONodeObject& child = *children[position];
        const std::vector<std::uint8_t> identifier = identifiers.Primary(position, child);
        const std::vector<std::uint8_t> systemUse =
            rockRidge.For(child, RockRidgeRecord::kEntry, identifier.size());
        const RecordFields fields = child.IsDirectory() ? DirectoryFields(plan_[subfolder], false)
                                                        : FileFields(child, files_[nextFile_]);
        primary.Pack(BuildRecord(fields, identifier, systemUse));
        if (joliet_) {
            joliet.Pack(
                BuildRecord(child.IsDirectory() ? DirectoryFields(plan_[subfolder], true) : fields,
                            identifiers.Joliet(position, child)));
        }
        ++(child.IsDirectory() ? subfolder : nextFile_);
    }
    out_.ReportNode(directory.node);
    if (directory.continuation != nullptr) {
        if (const ResultCode written =
                out_.WriteAt(rockRidge.Layout().Continuation(),
                             std::uint64_t{directory.continuation->start} * iso::kSectorSize);
            !Succeeded(written)) {
            return written;
        }
        out_.AddProgress(directory.continuation->count);
    }
    const PlannedDirectory& parent = plan_[directory.parent];
    primary.Put(0, self);
    primary.Put(self.length, up);
    for (const bool jolietHierarchy : {false, true}) {
        if (jolietHierarchy && !joliet_) {
            break;
        }
        DirectoryExtent& extent = jolietHierarchy ? joliet : primary;
        if (jolietHierarchy) {
            extent.Put(0, BuildSelfRecord(DirectoryFields(directory, true), iso::kSelfIdentifier));
            extent.Put(iso::kSelfRecordLength,
                       BuildSelfRecord(DirectoryFields(parent, true), iso::kParentIdentifier));
        }
        const SectorExtent& placed = jolietHierarchy ? *directory.joliet : *directory.primary;
        // The extent was sized from the identifiers' lengths: records that outgrew it would
        // overwrite whatever follows.
        if (extent.Sectors() != placed.count) {
            return ResultCode::kFailed;
        }
        if (const ResultCode written =
                out_.WriteAt(extent.Bytes(), std::uint64_t{placed.start} * iso::kSectorSize);
            !Succeeded(written)) {
            return written;
        }
        out_.AddProgress(placed.count);
    }
    return ResultCode::kSuccess;
}

ResultCode Layout::PlaceFile(const NeritISONodeObject& file, PlacedData& placed) {
    if (file.Name().empty()) {
        return ResultCode::kUnnamedEntry;
    }
    if (file.FromDisk() || out_.NewLayout()) {
        out_.ReportNode(&file);
        return file.FromDisk() ? PlaceDiskData(file, placed) : PlaceImageData(file, placed);
    }
    // Saved in place, a file of the image keeps its extent.
    placed = {file.Size() == 0 ? 0 : file.Lba(), file.Size()};
    out_.Keep(placed.extent, file.Size() == 0 ? 0 : file.SectorCount());
    out_.NoteMoved(file.Lba(), {file.Lba(), file.SectorCount()});
    out_.AddProgress(iso::SectorsForBytes(file.Size()));
    return ResultCode::kSuccess;
}

// Data from a file on disk. The save stands for the file as it was added: one that can no
// longer be read, or whose length changed since, fails the save rather than being written
// as something else.
ResultCode Layout::PlaceDiskData(const NeritISONodeObject& file, PlacedData& placed) {
    // A link has no data: its target is never opened.
    if (file.IsSymbolicLink()) {
        return ResultCode::kSuccess;
    }
    const std::string& path = file.SourcePath();
    const UniqueFd source = OpenExistingFile(path, O_RDONLY);
    struct stat status {};
    if (!source.Valid() || ::fstat(source.Get(), &status) != 0) {
        out_.NoteCause(PathCause("Can't read", path, errno));
        return ResultCode::kCannotLoadFile;
    }
    const auto length = static_cast<std::uint64_t>(status.st_size);
    if (length != file.Size()) {
        out_.NoteCause(path + " changed since it was added: " + std::to_string(file.Size()) +
                       " bytes then, " + std::to_string(length) + " now");
        return ResultCode::kCannotLoadFile;
    }
    if (length == 0) {
        return ResultCode::kSuccess;
    }
    const SectorAllocation allocated =
        out_.Allocator().AllocateBytes(static_cast<std::uint32_t>(length));
    if (!Succeeded(allocated.result)) {
        return allocated.result;
    }
    placed = {allocated.extent->start, static_cast<std::uint32_t>(length)};
    const ResultCode copied = out_.CopyDiskData(source.Get(), length, allocated.extent->start);
    if (copied == ResultCode::kReadFailed) {
        out_.NoteCause(errno == 0 ? path + " ended before its " + std::to_string(length) + " bytes"
                                  : PathCause("Can't read", path, errno));
    }
    return copied;
}

// Data from the source image: its sectors, the extended attribute blocks in front included.
ResultCode Layout::PlaceImageData(const NeritISONodeObject& file, PlacedData& placed) {
    if (file.Size() == 0) {
        return ResultCode::kSuccess;
    }
    const auto pin = pinned_.find(&file);
    const SectorAllocation allocated = pin != pinned_.end()
                                           ? SectorAllocation{ResultCode::kSuccess, pin->second}
                                           : out_.Allocator().Allocate(file.SectorCount());
    if (!Succeeded(allocated.result)) {
        return allocated.result;
    }
    placed = {allocated.extent->start, file.Size()};
    out_.NoteMoved(file.Lba(), {allocated.extent->start, file.SectorCount()});
    const ResultCode copied =
        out_.CopySectors(allocated.extent->start, file.Lba(), file.SectorCount());
    if (copied != ResultCode::kCancelled && !Succeeded(copied)) {
        out_.NoteCause("Can't read the data of " + file.PathFromRoot() + " from " +
                       out_.Document().FileName());
    }
    return copied;
}

void Layout::PinPartitionFiles(const NeritISONodeTree& root) {
    if (!out_.NewLayout()) {
        return;
    }
    const std::vector<std::uint32_t> starts =
        PartitionStartSectors(out_.Document().SourceSystemArea().bytes);
    if (starts.empty()) {
        return;
    }
    VisitFiles(root, [&](const NeritISONodeObject& file) {
        if (!file.FromDisk() && file.Size() != 0 &&
            std::find(starts.begin(), starts.end(), file.Lba()) != starts.end()) {
            const SectorAllocation taken =
                out_.Allocator().AllocateAt(file.Lba(), file.SectorCount(), true);
            if (Succeeded(taken.result)) {
                pinned_.try_emplace(&file, taken.extent);
            }
        }
        return true;
    });
}

ResultCode Layout::Run(const NeritISONodeTree& root, RootRecords& records) {
    PinPartitionFiles(root);
    ResultCode result = Plan(root);
    if (Succeeded(result)) {
        NameChildren(plan_, identifiers_, joliet_);
        AddPathRecords();
        result = PlaceDirectories();
    }
    files_.reserve(fileCount_);
    for (std::size_t at = 0; at < plan_.size() && Succeeded(result); ++at) {
        result = PlaceFiles(plan_[at]);
    }
    // The data is all written before the records that point to it: the disk takes it in
    // while the records are built.
    if (Succeeded(result)) {
        result = out_.DataWritten();
    }
    for (std::size_t at = 0; at < plan_.size() && Succeeded(result); ++at) {
        result = WriteDirectory(at);
    }
    if (!Succeeded(result)) {
        return result;
    }
    records.primary = BuildSelfRecord(DirectoryFields(plan_[0], false), iso::kSelfIdentifier);
    if (joliet_) {
        records.joliet = BuildSelfRecord(DirectoryFields(plan_[0], true), iso::kSelfIdentifier);
    }
    return ResultCode::kSuccess;
}

}  // namespace

ResultCode WriteToImage(const NeritISONodeTree& root, NeritOuputControl& out,
                        RootRecords& records) {
    Layout layout(out);
    return layout.Run(root, records);
}

}  // namespace nerit
