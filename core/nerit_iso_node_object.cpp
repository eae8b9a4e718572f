/*
 * Holds the state shared by file and directory nodes of an image document and fills it in one of
 * three ways. A node can come from a directory record of the source image (LoadRecord, then
 * AppendExtent for each further record of a multi-extent file), from a file or link on disk, or as
 * a copy of another node. Source-image sectors are held through the document's sector map, as data
 * reservations or extra owners. Sectors to be written are added to the document's running total
 * through CountSectors, and GiveBack undoes both. Extra extents, link target and device numbers
 * live in a block made on demand and dropped when empty.
 */
#include "core/nerit_iso_node_object.h"

#include <sys/stat.h>

#include <limits>

#include "core/directory_record.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/rock_ridge.h"
#include "platform/block_pool.h"
#include "platform/disk_entry.h"
#include "platform/utf_text.h"

namespace nerit {

// Trailing slashes go first, though a lone character is kept, and an empty last component gives
// "root". So "/a/b/" gives "b", while "/" and "" give "root".
std::string_view NameOfPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string_view("root") : name;
}

NeritISONodeObject::NeritISONodeObject(NeritISOControl& document, NodeKind kind,
                                       NeritISONodeTree* parent, std::string_view name)
    : document_(document), parent_(parent), kind_(kind), apart_(parent != nullptr) {
    SetName(name);
}

NeritISONodeObject::~NeritISONodeObject() = default;

// Nodes come from the shared block pool, and the sized delete hands back the same size and
// alignment.
void* NeritISONodeObject::operator new(std::size_t size) {
    return BlockPool::Shared().allocate(size, alignof(NeritISONodeObject));
}

void NeritISONodeObject::operator delete(void* node, std::size_t size) {
    BlockPool::Shared().deallocate(node, size, alignof(NeritISONodeObject));
}

bool NeritISONodeObject::Announced() const {
    if (document_.Observers().Quiet()) {
        return false;
    }
    for (const NeritISONodeObject* node = this; node != nullptr; node = node->parent_) {
        if (node->apart_) {
            return false;
        }
    }
    return true;
}

void NeritISONodeObject::SetName(std::string_view name) {
    name_.assign(Utf8Prefix(name, kMaxNameBytes));
}

// The document total changes first, and countedSectors_ follows only on success, so GiveBack later
// subtracts exactly what was added; a negative delta lowers it.
ResultCode NeritISONodeObject::CountSectors(std::int64_t delta) {
    const ResultCode result = document_.AddSectors(delta);
    if (Succeeded(result)) {
        countedSectors_ = static_cast<std::uint32_t>(countedSectors_ + delta);
    }
    return result;
}

namespace {

// The sectors a record's extent holds: the extended attribute record's blocks, then the data.
std::uint32_t RecordSectors(const DirectoryRecord& record) {
    // A record with no data holds no sectors, even if it names extended attribute blocks.
    return record.dataLength == 0 ? 0
                                  : record.extAttrLength + iso::SectorsForBytes(record.dataLength);
}

PosixAttributes PosixOf(const DiskEntryInfo& entry) {
    return {entry.mode,
            entry.uid,
            entry.gid,
            entry.links,
            entry.modifiedUtcSeconds,
            entry.accessedUtcSeconds,
            entry.changedUtcSeconds};
}

std::optional<std::int64_t> TimeOf(const RockRidgeEntry& entry, RockRidgeTimeKind kind) {
    if (const auto& time = entry.Time(kind)) {
        return time->utcSeconds;
    }
    return std::nullopt;
}

}  // namespace

ResultCode NeritISONodeObject::LoadRecord(std::span<const std::uint8_t> bytes) {
    const auto record = DecodeDirectoryRecord(bytes);
    if (!record) {
        return ResultCode::kInvalidFileEntry;
    }
    // The record is decoded here only to look up its Rock Ridge entry; the overload decodes it
    // again.
    return LoadRecord(bytes, document_.RockRidgeOf(*record, bytes));
}

ResultCode NeritISONodeObject::LoadRecord(std::span<const std::uint8_t> bytes,
                                          const std::optional<RockRidgeEntry>& rockRidge) {
    const auto record = DecodeDirectoryRecord(bytes);
    if (!record) {
        return ResultCode::kInvalidFileEntry;
    }
    // Every step that can fail (decode, allocation, counting) comes before any member is written,
    // so a failed load leaves the node as it was.
    const std::uint32_t sectors = RecordSectors(*record);
    const SectorExtent* extent = nullptr;
    if (sectors != 0) {
        // A directory becomes one more owner of sectors another node already holds rather than
        // failing, and its counted sectors leave out the extended attribute blocks.
        if (IsDirectory()) {
            // A directory's own sectors are counted through its size (RecomputeSize).
            const SectorAllocation taken =
                document_.SectorMap().AllocateAt(record->extent, sectors, false);
            if (!Succeeded(taken.result)) {
                return ResultCode::kFailed;
            }
            if (const ResultCode counted = CountSectors(iso::SectorsForBytes(record->dataLength));
                !Succeeded(counted)) {
                // This undoes the allocation, so a failed count leaves the sector map as before.
                document_.SectorMap().Release(taken.extent);
                return counted;
            }
            extent = taken.extent;
        } else {
            const SectorAllocation taken = document_.ReserveData(record->extent, sectors);
            if (!Succeeded(taken.result)) {
                return taken.result;
            }
            extent = taken.extent;
        }
    }
    extent_ = extent;
    lba_ = sectors == 0 ? 0 : record->extent;
    sectorCount_ = sectors;
    size_ = record->dataLength;
    // A name Rock Ridge gives stands for the recorded identifier, which is then not decoded.
    if (rockRidge && rockRidge->name) {
        SetName(*rockRidge->name);
    } else {
        SetName(EntryName(record->identifier, document_.JolietNames()));
    }
    fromDisk_ = false;
    changed_ = false;
    date_ = record->date;
    fileFlags_ = record->fileFlags;
    extAttrLength_ = record->extAttrLength;
    // Parts from an earlier load are dropped before Rock Ridge refills them.
    sourcePath_.reset();
    rare_.reset();
    posix_ = {};
    if (rockRidge) {
        TakeRockRidge(*rockRidge);
    }
    if (record->mismatch.Any()) {
        document_.ByteOrderMismatches().Note(*this, record->mismatch);
    }
    return ResultCode::kSuccess;
}

ResultCode NeritISONodeObject::AppendExtent(std::span<const std::uint8_t> bytes) {
    const auto record = DecodeDirectoryRecord(bytes);
    if (!record || IsDirectory()) {
        return ResultCode::kInvalidFileEntry;
    }
    NodeRareParts& rare = RareParts();
    // The first call seeds the list with the node's own extent from LoadRecord, so the list holds
    // every piece in record order.
    if (rare.extents.empty()) {
        rare.extents.push_back(
            {lba_, sectorCount_, static_cast<std::uint32_t>(size_), extAttrLength_, extent_});
    }
    const std::uint32_t sectors = RecordSectors(*record);
    DataExtent added{sectors == 0 ? 0 : record->extent, sectors, record->dataLength,
                     record->extAttrLength, nullptr};
    if (sectors != 0) {
        const SectorAllocation taken = document_.ReserveData(record->extent, sectors);
        if (!Succeeded(taken.result)) {
            return taken.result;
        }
        added.reserved = taken.extent;
    }
    rare.extents.push_back(added);
    size_ += record->dataLength;
    // The last record's flags are the file's: its multi-extent bit is clear.
    fileFlags_ = record->fileFlags;
    return ResultCode::kSuccess;
}

void NeritISONodeObject::TakeRockRidge(const RockRidgeEntry& entry) {
    // Without a POSIX entry, the mode and ids stay as LoadRecord reset them, and each missing time
    // becomes kNoTime.
    if (entry.posix) {
        posix_.mode = entry.posix->mode;
        posix_.uid = entry.posix->uid;
        posix_.gid = entry.posix->gid;
        posix_.links = entry.posix->links;
    }
    posix_.modifyTime =
        TimeOf(entry, RockRidgeTimeKind::kModify).value_or(PosixAttributes::kNoTime);
    posix_.accessTime =
        TimeOf(entry, RockRidgeTimeKind::kAccess).value_or(PosixAttributes::kNoTime);
    posix_.changeTime =
        TimeOf(entry, RockRidgeTimeKind::kAttributes).value_or(PosixAttributes::kNoTime);
    // The target is kept only for a link mode with non-empty text, and device numbers only for
    // character or block devices.
    if (IsSymbolicLink() && entry.linkTarget && !entry.linkTarget->empty()) {
        RareParts().linkTarget = *entry.linkTarget;
    }
    if (entry.device && (S_ISCHR(posix_.mode) || S_ISBLK(posix_.mode))) {
        RareParts().device = DeviceNumbers{entry.device->high, entry.device->low};
    }
}

NodeRareParts& NeritISONodeObject::RareParts() {
    if (!rare_) {
        rare_ = std::make_unique<NodeRareParts>();
    }
    return *rare_;
}

void NeritISONodeObject::TrimRareParts() {
    if (rare_ && rare_->Empty()) {
        rare_.reset();
    }
}

std::uint32_t NeritISONodeObject::Size() const {
    // The clamp is needed because size_ is 64-bit and can pass the 32-bit range for multi-extent
    // and disk files.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(size_, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<DataExtent> NeritISONodeObject::DataExtents() const {
    // Disk-loaded nodes and directories report no source extents, and a multi-extent file returns
    // a copy of its list.
    if (fromDisk_ || IsDirectory()) {
        return {};
    }
    if (MultiExtent()) {
        return rare_->extents;
    }
    return {{lba_, sectorCount_, static_cast<std::uint32_t>(size_), extAttrLength_, extent_}};
}

bool NeritISONodeObject::IsSymbolicLink() const {
    return S_ISLNK(posix_.mode);
}

const std::string& NeritISONodeObject::LinkTarget() const {
    // A static empty string lets callers keep the reference when no rare parts exist.
    static const std::string kNone;
    return rare_ ? rare_->linkTarget : kNone;
}

std::optional<DeviceNumbers> NeritISONodeObject::Device() const {
    return rare_ ? rare_->device : std::nullopt;
}

ResultCode NeritISONodeObject::LoadFromDisk(const std::string& path) {
    if (path.empty()) {
        return ResultCode::kFailed;
    }
    // The no-follow lookup makes a link load as a link rather than as its target.
    const auto entry = LookUpDiskEntryNoFollow(path);
    if (!entry) {
        return ResultCode::kCannotLoadFile;
    }
    return LoadFromDiskEntry(path, *entry);
}

ResultCode NeritISONodeObject::LoadFromDiskEntry(const std::string& path,
                                                 const DiskEntryInfo& entry) {
    // A link's target is only text, kept with the node: no data is read through it.
    const bool link = entry.kind == EntryKind::kLink;
    const std::uint64_t bytes = link ? 0 : entry.size;
    // Larger files are saved in several extents; beyond this no image could hold one.
    if (bytes > std::uint64_t{iso::kMaxImageSectors} * iso::kSectorSize) {
        return ResultCode::kFileTooLarge;
    }
    // A directory counts as one sector, and a file as its data rounded up to sectors. Counting
    // comes before any member changes, so a failed count leaves the node intact.
    const std::uint64_t size = entry.IsDirectory() ? iso::kSectorSize : bytes;
    if (const ResultCode counted = CountSectors(iso::SectorsForBytes(size)); !Succeeded(counted)) {
        return counted;
    }
    fromDisk_ = true;
    changed_ = false;
    SetName(NameOfPath(path));
    sourcePath_ = std::make_unique<std::string>(path);
    size_ = size;
    fileFlags_ = entry.IsDirectory() ? iso::kFileFlagDirectory : 0;
    date_ = DateFromFileTime(entry.modifiedUtcSeconds);
    posix_ = PosixOf(entry);
    rare_.reset();
    if (link) {
        RareParts().linkTarget = entry.linkTarget;
    }
    extAttrLength_ = 0;
    lba_ = 0;
    sectorCount_ = 0;
    extent_ = nullptr;
    document_.SetModified(true);
    // A running job, if AddJob gives one, receives an entry report naming this node.
    if (const Job* job = document_.AddJob()) {
        job->Report({JobProgress::Kind::kEntry, 0, 0, this});
    }
    return ResultCode::kSuccess;
}

// Directories and disk files are counted as a load would count them, while source-image data gains
// owners in the sector map instead.
ResultCode NeritISONodeObject::CopyFrom(const NeritISONodeObject& other) {
    std::uint64_t size = other.size_;
    const SectorExtent* extent = nullptr;
    if (other.IsDirectory()) {
        size = iso::kSectorSize;
        if (const ResultCode counted = CountSectors(1); !Succeeded(counted)) {
            return counted;
        }
    } else if (other.fromDisk_) {
        if (const ResultCode counted = CountSectors(iso::SectorsForBytes(size));
            !Succeeded(counted)) {
            return counted;
        }
    } else if (size != 0 && other.MultiExtent()) {
        if (const ResultCode shared = ShareExtents(other); !Succeeded(shared)) {
            return shared;
        }
        // The node's own extent is the first piece's, matching the seed AppendExtent puts first.
        extent = rare_->extents.front().reserved;
    } else if (size != 0) {
        // Shared data is held once, with one more owner, and not counted again.
        const SectorAllocation taken =
            document_.SectorMap().AllocateAt(other.lba_, other.sectorCount_, false);
        if (!Succeeded(taken.result)) {
            return ResultCode::kFailed;
        }
        extent = taken.extent;
    }
    extent_ = extent;
    // When the source was a directory, a disk file or empty, the copy has no source placement.
    lba_ = extent == nullptr ? 0 : other.lba_;
    sectorCount_ = extent == nullptr ? 0 : other.sectorCount_;
    size_ = size;
    SetName(other.name_);
    fromDisk_ = other.fromDisk_;
    changed_ = other.changed_;
    sourcePath_ = (!other.IsDirectory() && other.sourcePath_)
                      ? std::make_unique<std::string>(*other.sourcePath_)
                      : nullptr;
    date_ = other.date_;
    fileFlags_ = other.fileFlags_;
    extAttrLength_ = other.extAttrLength_;
    posix_ = other.posix_;
    // Only the link target and device are copied here, since ShareExtents already set the extent
    // list; TrimRareParts drops a block left empty.
    if (other.rare_) {
        RareParts().linkTarget = other.rare_->linkTarget;
        rare_->device = other.rare_->device;
    }
    TrimRareParts();
    return ResultCode::kSuccess;
}

// Shared data is held once more, extent by extent, and not counted again.
ResultCode NeritISONodeObject::ShareExtents(const NeritISONodeObject& other) {
    // This works on a copy, so nothing is stored unless every piece succeeds.
    std::vector<DataExtent> extents = other.rare_->extents;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        if (extents[i].sectors == 0) {
            continue;
        }
        const SectorAllocation taken =
            document_.SectorMap().AllocateAt(extents[i].lba, extents[i].sectors, false);
        if (!Succeeded(taken.result)) {
            // Pieces taken so far are given back, leaving the sector map as before.
            for (std::size_t j = 0; j < i; ++j) {
                if (extents[j].reserved != nullptr) {
                    document_.SectorMap().Release(extents[j].reserved);
                }
            }
            return ResultCode::kFailed;
        }
        extents[i].reserved = taken.extent;
    }
    RareParts().extents = std::move(extents);
    return ResultCode::kSuccess;
}

void NeritISONodeObject::GiveBack() {
    if (MultiExtent()) {
        // The first is the node's own extent, given back below.
        for (std::size_t i = 1; i < rare_->extents.size(); ++i) {
            if (rare_->extents[i].reserved != nullptr) {
                document_.ReleaseData(rare_->extents[i].reserved);
            }
        }
        rare_->extents.clear();
        TrimRareParts();
    }
    if (extent_ != nullptr) {
        document_.ReleaseData(extent_);
        extent_ = nullptr;
    }
    // This undoes every CountSectors call the node made.
    if (countedSectors_ != 0) {
        document_.AddSectors(-static_cast<std::int64_t>(countedSectors_));
        countedSectors_ = 0;
    }
}

// The node's sectors are freed, then the document and the node are marked changed; disk-loaded
// nodes keep their own flag.
ResultCode NeritISONodeObject::Release() {
    GiveBack();
    document_.SetModified(true);
    SetChanged(true);
    return ResultCode::kSuccess;
}

ResultCode NeritISONodeObject::SetChanged(bool on) {
    // Nodes loaded from disk never change their flag.
    if (!fromDisk_) {
        changed_ = on;
    }
    return ResultCode::kSuccess;
}

const ShortName& NeritISONodeObject::ShortNameText() const {
    if (parent_ != nullptr) {
        // The parent is asked to work out short names before this node's is read.
        parent_->EnsureShortNames();
    }
    return shortName_;
}

const ShortNameGroupRef& NeritISONodeObject::GroupRef() const {
    if (parent_ != nullptr) {
        parent_->EnsureShortNames();
    }
    return group_;
}

const std::string& NeritISONodeObject::SourcePath() const {
    static const std::string kNone;
    return sourcePath_ ? *sourcePath_ : kNone;
}

ResultCode NeritISONodeObject::Rename(std::string_view text) {
    if (text.empty()) {
        return ResultCode::kSuccess;
    }
    // The cut leaves the name below kMaxNameBytes, and text from the version separator on is then
    // dropped.
    if (text.size() >= kMaxNameBytes) {
        text = Utf8Prefix(text, kMaxNameBytes - 1);
    }
    text = text.substr(0, text.find(iso::kVersionSeparator));
    // With a parent, RenameChild does the rename. A root node announces around SetName itself,
    // checking Announced once so both notices match.
    if (parent_ != nullptr) {
        if (const ResultCode renamed = parent_->RenameChild(*this, text); !Succeeded(renamed)) {
            return renamed;
        }
    } else {
        const bool announced = Announced();
        if (announced) {
            document_.Observers().Tell(
                [this](DocumentObserver& observer) { observer.NodeAboutToBeRenamed(*this); });
        }
        SetName(text);
        if (announced) {
            document_.Observers().Tell(
                [this](DocumentObserver& observer) { observer.NodeRenamed(*this); });
        }
    }
    document_.SetModified(true);
    SetChanged(true);
    return ResultCode::kSuccess;
}

std::string NeritISONodeObject::TypeText() const {
    if (IsDirectory()) {
        return {};
    }
    // This returns everything after the first dot: "a.tar.gz" gives "tar.gz", and a name without a
    // dot gives "".
    const std::size_t dot = name_.find('.');
    return dot == std::string::npos ? std::string() : name_.substr(dot + 1);
}

std::string NeritISONodeObject::PathFromRoot() const {
    if (parent_ == nullptr) {
        return {};
    }
    // The root contributes nothing, so a child of the root gives "/docs" and its child gives
    // "/docs/a.txt".
    return parent_->PathFromRoot() + "/" + name_;
}

std::string NeritISONodeObject::DateText() const {
    return nerit::DateText(date_);
}

}  // namespace nerit
