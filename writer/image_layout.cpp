#include "writer/image_layout.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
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

// Stands for the folder of relocated folders where a planned directory names its primary parent.
constexpr std::size_t kRelocatedFolder = std::numeric_limits<std::size_t>::max();
// The level of the relocated folders: in that folder, in the root.
constexpr std::uint32_t kRelocatedLevel = 2;

// One directory of the layout, in the order of the Joliet path table.
struct PlannedDirectory {
    const NeritISONodeTree* node = nullptr;
    std::size_t parent = 0;      // index in the plan; the root is its own parent
    std::size_t position = 0;    // among the parent's children
    std::size_t subfolders = 0;  // index of its first subfolder; the rest follow in order
    std::size_t subfoldersEnd = 0;
    std::uint32_t level = 0;
    // Its parent and level in the primary hierarchy: the ones above unless it is relocated.
    std::size_t primaryParent = 0;
    std::uint32_t primaryLevel = 0;
    std::uint32_t primaryIndex = 0;  // of its path record within its level
    std::uint32_t jolietIndex = 0;
    const SectorExtent* primary = nullptr;
    const SectorExtent* joliet = nullptr;
    const SectorExtent* continuation = nullptr;  // its Rock Ridge entries that outgrew records

    bool Relocated() const { return primaryParent == kRelocatedFolder; }
};

// The folder the primary hierarchy holds relocated folders in, written in the root after its
// children; it has no place in the Joliet hierarchy, where every folder stays where it is.
struct RelocatedFolder {
    std::vector<std::size_t> members;  // planned directories, in the plan's order
    DirectoryIdentifiers identifiers;  // the members' among themselves
    std::string name;
    std::vector<std::uint8_t> identifier;
    std::uint32_t primaryIndex = 0;
    const SectorExtent* primary = nullptr;
    const SectorExtent* continuation = nullptr;
};

// The primary records of one directory with their Rock Ridge entries, in the order they are
// laid out, so that sizing and writing split the entries alike.
class RockRidgeRecords {
  public:
    RockRidgeRecords(bool on, std::uint32_t continuationStart)
        : on_(on), layout_(continuationStart) {}

    // The System Use bytes of a record of node with an identifier of that length.
    std::vector<std::uint8_t> For(const NeritISONodeObject& node, RockRidgeRecord kind,
                                  std::size_t identifierLength, RelocationLink link = {}) {
        if (!on_) {
            return {};
        }
        entries_.clear();
        AppendRockRidge(node, kind, SubfolderCount(node), entries_, link);
        return layout_.Place(entries_, SystemUseRoom(identifierLength));
    }
    // The same for a record of the folder of relocated folders.
    std::vector<std::uint8_t> For(const RelocatedFolder& folder, const RecordDate& date,
                                  RockRidgeRecord kind, std::size_t identifierLength) {
        entries_.clear();
        AppendRelocatedFolderRockRidge(
            kind, folder.name, static_cast<std::uint32_t>(folder.members.size()), date, entries_);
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
    std::uint64_t dataLength = 0;
};

// Calls record with the fields of each of a file's records, all but the last flagged as
// continued. A file of the image stored in several extents keeps its pieces: where they were
// when saved in place, else moved one after another from placed.extent; other data goes in
// pieces of kMaxExtentBytes one after another.
template <class Record>
void ForEachFileRecord(const NeritISONodeObject& file, PlacedData placed, bool inPlace,
                       Record&& record) {
    if (file.MultiExtent()) {
        const std::vector<DataExtent> pieces = file.DataExtents();
        std::uint32_t next = placed.extent;
        for (std::size_t at = 0; at < pieces.size(); ++at) {
            const DataExtent& piece = pieces[at];
            const std::uint32_t sectors = iso::SectorsForBytes(piece.bytes);
            const std::uint8_t flags = at + 1 < pieces.size() ? iso::kFileFlagMultiExtent : 0;
            record(
                inPlace
                    ? RecordFields{piece.lba, piece.bytes, file.Date(), flags, piece.extAttrLength}
                    : RecordFields{sectors == 0 ? 0 : next, piece.bytes, file.Date(), flags, 0});
            next += sectors;
        }
        return;
    }
    const std::uint8_t extAttrLength = file.FromDisk() ? std::uint8_t{0} : file.ExtAttrLength();
    std::uint64_t left = placed.dataLength;
    std::uint32_t next = placed.extent;
    do {
        const auto bytes =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(left, iso::kMaxExtentBytes));
        left -= bytes;
        record(RecordFields{next, bytes, file.Date(),
                            left > 0 ? iso::kFileFlagMultiExtent : std::uint8_t{0}, extAttrLength});
        next += iso::SectorsForBytes(bytes);
    } while (left > 0);
}

// How many records a file takes, before its data is placed.
std::size_t FileRecordCount(const NeritISONodeObject& file) {
    std::size_t records = 0;
    ForEachFileRecord(file, {0, file.DataSize()}, false,
                      [&records](const RecordFields&) { ++records; });
    return records;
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
    void NameRelocatedFolder();
    void AddPathRecords();
    void AddPrimaryPathRecords();
    ResultCode PlaceDirectories();
    ResultCode PlaceRelocatedFolder();
    ResultCode PlaceFiles(const PlannedDirectory& directory);
    ResultCode WriteDirectory(std::size_t at);
    ResultCode WriteRelocatedFolder();
    ResultCode WriteContinuation(const RockRidgeRecords& rockRidge,
                                 const SectorExtent* continuation);
    ResultCode WriteExtent(const DirectoryExtent& extent, const SectorExtent& placed);
    ResultCode PlaceFile(const NeritISONodeObject& file, PlacedData& placed);
    ResultCode PlaceDiskData(const NeritISONodeObject& file, PlacedData& placed);
    ResultCode PlaceImageData(const NeritISONodeObject& file, PlacedData& placed);
    ResultCode PlaceImagePieces(const NeritISONodeObject& file, PlacedData& placed);
    // Says which file a failed copy from the source image was reading.
    ResultCode NoteReadFailure(const NeritISONodeObject& file, ResultCode copied);
    // Files where partitions of the system area start take those sectors again, before
    // anything else is placed.
    void PinPartitionFiles(const NeritISONodeTree& root);
    RecordFields DirectoryFields(const PlannedDirectory& directory, bool jolietHierarchy) const;
    RecordFields RelocatedFolderFields() const;
    // How the record of a subfolder in its parent links to it: with a CL where it is relocated.
    RelocationLink ChildLink(std::size_t subfolder) const;
    std::uint32_t AppendPathRecord(PathTableLevels& levels, std::uint32_t level, PathRecord record);

    // The records of a directory for itself and its parent, which start its primary extent.
    std::pair<RecordBytes, RecordBytes> OwnRecords(std::size_t at,
                                                   RockRidgeRecords& rockRidge) const;
    // The folder of relocated folders with all its records; before they are placed, with the
    // size it will have.
    DirectoryExtent RelocatedFolderExtent(RockRidgeRecords& rockRidge) const;

    NeritOuputControl& out_;
    bool joliet_;
    bool rockRidge_;
    // A failed save drops its allocator with everything placed in it.
    std::vector<PlannedDirectory> plan_;
    RelocatedFolder relocated_;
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
    plan_.push_back({.node = &root});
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
            PlannedDirectory planned{.node = static_cast<const NeritISONodeTree*>(&child),
                                     .parent = at,
                                     .position = position,
                                     .level = plan_[at].level + 1,
                                     .primaryParent = at,
                                     .primaryLevel = plan_[at].primaryLevel + 1};
            // A folder below the eight levels ISO 9660 allows goes, with Rock Ridge, among the
            // relocated ones, linked from its place (RRIP 4.1.5); without, it stays where it is,
            // which readers take.
            if (rockRidge_ && planned.primaryLevel >= iso::kMaxDirectoryLevels) {
                planned.primaryParent = kRelocatedFolder;
                planned.primaryLevel = kRelocatedLevel;
                relocated_.members.push_back(plan_.size());
            }
            plan_.push_back(planned);
        }
        plan_[at].subfoldersEnd = plan_.size();
    }
    return ResultCode::kSuccess;
}

// The relocated folders' identifiers among themselves, and a name for their folder that no child
// of the root has in either form, so that it never hides one.
void Layout::NameRelocatedFolder() {
    if (relocated_.members.empty()) {
        return;
    }
    std::vector<const NeritISONodeObject*> members;
    for (const std::size_t member : relocated_.members) {
        members.push_back(plan_[member].node);
    }
    relocated_.identifiers = DirectoryIdentifiers(members);
    const NeritISONodeTree::ChildList& children = plan_[0].node->Children();
    const auto taken = [&](const std::string& name, const std::vector<std::uint8_t>& identifier) {
        for (std::size_t position = 0; position < children.size(); ++position) {
            const std::string& other = children[position]->Name();
            const bool sameName =
                std::equal(other.begin(), other.end(), name.begin(), name.end(),
                           [](char a, char b) { return FoldCase(a) == FoldCase(b); });
            if (sameName || identifiers_[0].Primary(position, *children[position]) == identifier) {
                return true;
            }
        }
        return false;
    };
    for (std::uint32_t number = 0;; ++number) {
        std::string name(kRelocatedFolderName);
        if (number > 0) {
            name += "_" + std::to_string(number);
        }
        std::vector<std::uint8_t> identifier(name.begin(), name.end());
        std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                       [](std::uint8_t byte) { return PrimaryIdentifierByte(char(byte)); });
        if (!taken(name, identifier)) {
            relocated_.name = std::move(name);
            relocated_.identifier = std::move(identifier);
            return;
        }
    }
}

void Layout::AddPathRecords() {
    AddPrimaryPathRecords();
    if (!joliet_) {
        return;
    }
    const std::vector<std::uint8_t> self{iso::kSelfIdentifier};
    for (std::size_t at = 0; at < plan_.size(); ++at) {
        const PlannedDirectory directory = plan_[at];
        const bool isRoot = at == 0;
        const std::uint32_t jolietParent = isRoot ? 1 : plan_[directory.parent].jolietIndex;
        plan_[at].jolietIndex = AppendPathRecord(
            out_.JolietLevels(), directory.level,
            {isRoot ? self
                    : identifiers_[directory.parent].Joliet(directory.position, *directory.node),
             0, jolietParent});
    }
}

// Breadth first through the primary hierarchy, which is the plan's but for relocated folders.
void Layout::AddPrimaryPathRecords() {
    PathTableLevels& levels = out_.PrimaryLevels();
    plan_[0].primaryIndex = AppendPathRecord(levels, 0, {{iso::kSelfIdentifier}, 0, 1});
    std::vector<std::size_t> order{0};
    for (std::size_t next = 0; next < order.size(); ++next) {
        const std::size_t at = order[next];
        if (at == kRelocatedFolder) {
            for (std::size_t member = 0; member < relocated_.members.size(); ++member) {
                PlannedDirectory& moved = plan_[relocated_.members[member]];
                moved.primaryIndex =
                    AppendPathRecord(levels, kRelocatedLevel,
                                     {relocated_.identifiers.Primary(member, *moved.node), 0,
                                      relocated_.primaryIndex});
                order.push_back(relocated_.members[member]);
            }
            continue;
        }
        for (std::size_t sub = plan_[at].subfolders; sub < plan_[at].subfoldersEnd; ++sub) {
            PlannedDirectory& subfolder = plan_[sub];
            if (!subfolder.Relocated()) {
                subfolder.primaryIndex =
                    AppendPathRecord(levels, subfolder.primaryLevel,
                                     {identifiers_[at].Primary(subfolder.position, *subfolder.node),
                                      0, plan_[at].primaryIndex});
                order.push_back(sub);
            }
        }
        if (at == 0 && !relocated_.members.empty()) {
            relocated_.primaryIndex =
                AppendPathRecord(levels, kRelocatedLevel - 1, {relocated_.identifier, 0, 0});
            order.push_back(kRelocatedFolder);
        }
    }
}

std::pair<RecordBytes, RecordBytes> Layout::OwnRecords(std::size_t at,
                                                       RockRidgeRecords& rockRidge) const {
    const PlannedDirectory& directory = plan_[at];
    const PlannedDirectory& parent = plan_[directory.parent];
    const bool relocated = directory.Relocated();
    const bool fieldsKnown = directory.primary != nullptr && parent.primary != nullptr &&
                             (!relocated || relocated_.primary != nullptr);
    const RecordFields self = fieldsKnown ? DirectoryFields(directory, false) : RecordFields{};
    const RecordFields up = !fieldsKnown ? RecordFields{}
                            : relocated  ? RelocatedFolderFields()
                                         : DirectoryFields(parent, false);
    // A relocated folder's ".." is its folder's; a PL tells where its real parent is.
    const RelocationLink link =
        relocated ? RelocationLink{Relocation::kParentLink, fieldsKnown ? parent.primary->start : 0}
                  : RelocationLink{};
    const std::vector<std::uint8_t> selfUse = rockRidge.For(
        *directory.node, at == 0 ? RockRidgeRecord::kRootSelf : RockRidgeRecord::kSelf, 1);
    const std::vector<std::uint8_t> parentUse =
        rockRidge.For(*parent.node, RockRidgeRecord::kParent, 1, link);
    return {BuildSelfRecord(self, iso::kSelfIdentifier, selfUse),
            BuildSelfRecord(up, iso::kParentIdentifier, parentUse)};
}

DirectoryExtent Layout::RelocatedFolderExtent(RockRidgeRecords& rockRidge) const {
    const PlannedDirectory& root = plan_[0];
    const bool placed = relocated_.primary != nullptr;
    const RecordBytes self =
        BuildSelfRecord(placed ? RelocatedFolderFields() : RecordFields{}, iso::kSelfIdentifier,
                        rockRidge.For(relocated_, root.node->Date(), RockRidgeRecord::kSelf, 1));
    const RecordBytes up = BuildSelfRecord(placed ? DirectoryFields(root, false) : RecordFields{},
                                           iso::kParentIdentifier,
                                           rockRidge.For(*root.node, RockRidgeRecord::kParent, 1));
    DirectoryExtent extent(self.length + up.length);
    for (std::size_t member = 0; member < relocated_.members.size(); ++member) {
        const PlannedDirectory& moved = plan_[relocated_.members[member]];
        const std::vector<std::uint8_t> identifier =
            relocated_.identifiers.Primary(member, *moved.node);
        extent.Pack(BuildRecord(placed ? DirectoryFields(moved, false) : RecordFields{}, identifier,
                                rockRidge.For(*moved.node, RockRidgeRecord::kEntry,
                                              identifier.size(), {Relocation::kRelocated})));
    }
    extent.Put(0, self);
    extent.Put(self.length, up);
    return extent;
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
        std::size_t subfolder = directory.subfolders;
        for (std::size_t position = 0; position < children.size(); ++position) {
            const NeritISONodeObject& child = *children[position];
            const std::size_t length = identifiers.PrimaryLength(position, child);
            const RelocationLink link =
                child.IsDirectory() ? ChildLink(subfolder++) : RelocationLink{};
            const std::size_t records = child.IsDirectory() ? 1 : FileRecordCount(child);
            for (std::size_t record = 0; record < records; ++record) {
                primary.Skip(RecordLength(
                    length, rockRidge.For(child, RockRidgeRecord::kEntry, length, link).size()));
                if (joliet_) {
                    joliet.Skip(RecordLength(identifiers.JolietLength(position, child)));
                }
            }
        }
        if (at == 0 && !relocated_.members.empty()) {
            const std::size_t length = relocated_.identifier.size();
            primary.Skip(RecordLength(
                length,
                rockRidge.For(relocated_, directory.node->Date(), RockRidgeRecord::kEntry, length)
                    .size()));
        }
        SectorAllocation placed = out_.PlaceTree(primary.Sectors());
        if (!Succeeded(placed.result)) {
            return placed.result;
        }
        directory.primary = placed.extent;
        out_.PrimaryLevels()[directory.primaryLevel][directory.primaryIndex].extent =
            placed.extent->start;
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
        if (at == 0 && !relocated_.members.empty()) {
            if (const ResultCode result = PlaceRelocatedFolder(); !Succeeded(result)) {
                return result;
            }
        }
    }
    return ResultCode::kSuccess;
}

ResultCode Layout::PlaceRelocatedFolder() {
    RockRidgeRecords rockRidge(true, 0);
    SectorAllocation placed = out_.PlaceTree(RelocatedFolderExtent(rockRidge).Sectors());
    if (!Succeeded(placed.result)) {
        return placed.result;
    }
    relocated_.primary = placed.extent;
    out_.PrimaryLevels()[kRelocatedLevel - 1][relocated_.primaryIndex].extent =
        placed.extent->start;
    if (const std::uint32_t sectors = rockRidge.Layout().ContinuationSectors(); sectors > 0) {
        placed = out_.PlaceTree(sectors);
        relocated_.continuation = placed.extent;
    }
    return placed.result;
}

RecordFields Layout::RelocatedFolderFields() const {
    return {relocated_.primary->start, relocated_.primary->count * iso::kSectorSize,
            plan_[0].node->Date(), iso::kFileFlagDirectory, 0};
}

RelocationLink Layout::ChildLink(std::size_t subfolder) const {
    const PlannedDirectory& directory = plan_[subfolder];
    if (!directory.Relocated()) {
        return {};
    }
    return {Relocation::kChildLink, directory.primary != nullptr ? directory.primary->start : 0};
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
        const std::vector<std::uint8_t> jolietIdentifier =
            joliet_ ? identifiers.Joliet(position, child) : std::vector<std::uint8_t>{};
        if (!child.IsDirectory()) {
            ForEachFileRecord(
                child, files_[nextFile_++], !out_.NewLayout(), [&](const RecordFields& fields) {
                    primary.Pack(BuildRecord(
                        fields, identifier,
                        rockRidge.For(child, RockRidgeRecord::kEntry, identifier.size())));
                    if (joliet_) {
                        joliet.Pack(BuildRecord(fields, jolietIdentifier));
                    }
                });
            continue;
        }
        const RelocationLink link = ChildLink(subfolder);
        // What stands for a relocated folder at its place is a record of no data.
        const RecordFields fields = link.kind == Relocation::kChildLink
                                        ? RecordFields{0, 0, child.Date(), 0, 0}
                                        : DirectoryFields(plan_[subfolder], false);
        primary.Pack(
            BuildRecord(fields, identifier,
                        rockRidge.For(child, RockRidgeRecord::kEntry, identifier.size(), link)));
        if (joliet_) {
            joliet.Pack(BuildRecord(DirectoryFields(plan_[subfolder], true), jolietIdentifier));
        }
        ++subfolder;
    }
    if (at == 0 && !relocated_.members.empty()) {
        primary.Pack(
            BuildRecord(RelocatedFolderFields(), relocated_.identifier,
                        rockRidge.For(relocated_, directory.node->Date(), RockRidgeRecord::kEntry,
                                      relocated_.identifier.size())));
    }
    out_.ReportNode(directory.node);
    if (const ResultCode written = WriteContinuation(rockRidge, directory.continuation);
        !Succeeded(written)) {
        return written;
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
        if (const ResultCode written =
                WriteExtent(extent, jolietHierarchy ? *directory.joliet : *directory.primary);
            !Succeeded(written)) {
            return written;
        }
    }
    return ResultCode::kSuccess;
}

ResultCode Layout::WriteRelocatedFolder() {
    RockRidgeRecords rockRidge(
        true, relocated_.continuation != nullptr ? relocated_.continuation->start : 0);
    const DirectoryExtent extent = RelocatedFolderExtent(rockRidge);
    const ResultCode written = WriteContinuation(rockRidge, relocated_.continuation);
    return Succeeded(written) ? WriteExtent(extent, *relocated_.primary) : written;
}

ResultCode Layout::WriteContinuation(const RockRidgeRecords& rockRidge,
                                     const SectorExtent* continuation) {
    if (continuation == nullptr) {
        return ResultCode::kSuccess;
    }
    const ResultCode written = out_.WriteAt(rockRidge.Layout().Continuation(),
                                            std::uint64_t{continuation->start} * iso::kSectorSize);
    out_.AddProgress(continuation->count);
    return written;
}

ResultCode Layout::WriteExtent(const DirectoryExtent& extent, const SectorExtent& placed) {
    // The extent was sized from the identifiers' lengths: records that outgrew it would
    // overwrite whatever follows.
    if (extent.Sectors() != placed.count) {
        return ResultCode::kFailed;
    }
    const ResultCode written =
        out_.WriteAt(extent.Bytes(), std::uint64_t{placed.start} * iso::kSectorSize);
    out_.AddProgress(placed.count);
    return written;
}

ResultCode Layout::PlaceFile(const NeritISONodeObject& file, PlacedData& placed) {
    if (file.Name().empty()) {
        return ResultCode::kUnnamedEntry;
    }
    if (file.FromDisk() || out_.NewLayout()) {
        out_.ReportNode(&file);
        return file.FromDisk() ? PlaceDiskData(file, placed) : PlaceImageData(file, placed);
    }
    // Saved in place, a file of the image keeps its extents.
    placed = {file.DataSize() == 0 ? 0 : file.Lba(), file.DataSize()};
    if (file.MultiExtent()) {
        for (const DataExtent& piece : file.DataExtents()) {
            out_.Keep(piece.lba, piece.sectors);
        }
    } else {
        out_.Keep(placed.extent, file.DataSize() == 0 ? 0 : file.SectorCount());
    }
    out_.NoteMoved(file.Lba(), {file.Lba(), file.SectorCount()});
    out_.AddProgress(iso::SectorsForBytes(file.DataSize()));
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
    if (length != file.DataSize()) {
        out_.NoteCause(path + " changed since it was added: " + std::to_string(file.DataSize()) +
                       " bytes then, " + std::to_string(length) + " now");
        return ResultCode::kCannotLoadFile;
    }
    if (length == 0) {
        return ResultCode::kSuccess;
    }
    const SectorAllocation allocated = out_.Allocator().AllocateBytes(length);
    if (!Succeeded(allocated.result)) {
        return allocated.result;
    }
    placed = {allocated.extent->start, length};
    const ResultCode copied = out_.CopyDiskData(source.Get(), length, allocated.extent->start);
    if (copied == ResultCode::kReadFailed) {
        out_.NoteCause(errno == 0 ? path + " ended before its " + std::to_string(length) + " bytes"
                                  : PathCause("Can't read", path, errno));
    }
    return copied;
}

// Data from the source image: its sectors, the extended attribute blocks in front included.
ResultCode Layout::PlaceImageData(const NeritISONodeObject& file, PlacedData& placed) {
    if (file.DataSize() == 0) {
        return ResultCode::kSuccess;
    }
    if (file.MultiExtent()) {
        return PlaceImagePieces(file, placed);
    }
    const auto pin = pinned_.find(&file);
    const SectorAllocation allocated = pin != pinned_.end()
                                           ? SectorAllocation{ResultCode::kSuccess, pin->second}
                                           : out_.Allocator().Allocate(file.SectorCount());
    if (!Succeeded(allocated.result)) {
        return allocated.result;
    }
    placed = {allocated.extent->start, file.DataSize()};
    out_.NoteMoved(file.Lba(), {allocated.extent->start, file.SectorCount()});
    return NoteReadFailure(
        file, out_.CopySectors(allocated.extent->start, file.Lba(), file.SectorCount()));
}

// The pieces of a file stored in several extents, wherever they lay, go one after another
// without the extended attribute records in front of them.
ResultCode Layout::PlaceImagePieces(const NeritISONodeObject& file, PlacedData& placed) {
    const std::vector<DataExtent> pieces = file.DataExtents();
    std::uint32_t sectors = 0;
    for (const DataExtent& piece : pieces) {
        sectors += iso::SectorsForBytes(piece.bytes);
    }
    const SectorAllocation allocated = out_.Allocator().Allocate(sectors);
    if (!Succeeded(allocated.result)) {
        return allocated.result;
    }
    placed = {allocated.extent->start, file.DataSize()};
    out_.NoteMoved(file.Lba(), {allocated.extent->start, sectors});
    std::uint32_t next = allocated.extent->start;
    for (const DataExtent& piece : pieces) {
        const std::uint32_t count = iso::SectorsForBytes(piece.bytes);
        const ResultCode copied = NoteReadFailure(
            file,
            out_.CopySectors(next, static_cast<std::uint32_t>(piece.FirstDataSector()), count));
        if (!Succeeded(copied)) {
            return copied;
        }
        next += count;
    }
    return ResultCode::kSuccess;
}

ResultCode Layout::NoteReadFailure(const NeritISONodeObject& file, ResultCode copied) {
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
        if (!file.FromDisk() && !file.MultiExtent() && file.Size() != 0 &&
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
        NameRelocatedFolder();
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
    if (Succeeded(result) && !relocated_.members.empty()) {
        result = WriteRelocatedFolder();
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
