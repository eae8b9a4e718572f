#include "core/nerit_iso_node_object.h"

#include "core/directory_record.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/block_pool.h"
#include "platform/disk_entry.h"
#include "platform/utf_text.h"

namespace nerit {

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

ResultCode NeritISONodeObject::CountSectors(std::int64_t delta) {
    const ResultCode result = document_.AddSectors(delta);
    if (Succeeded(result)) {
        countedSectors_ = static_cast<std::uint32_t>(countedSectors_ + delta);
    }
    return result;
}

ResultCode NeritISONodeObject::LoadRecord(std::span<const std::uint8_t> bytes) {
    const auto record = DecodeDirectoryRecord(bytes);
    if (!record) {
        return ResultCode::kInvalidFileEntry;
    }
    // The extent holds the extended attribute record's blocks in front of the data.
    const std::uint32_t sectors =
        record->dataLength == 0 ? 0
                                : record->extAttrLength + iso::SectorsForBytes(record->dataLength);
    const SectorExtent* extent = nullptr;
    if (sectors != 0) {
        if (IsDirectory()) {
            // A directory's own sectors are counted through its size (RecomputeSize).
            const SectorAllocation taken =
                document_.SectorMap().AllocateAt(record->extent, sectors, false);
            if (!Succeeded(taken.result)) {
                return ResultCode::kFailed;
            }
            if (const ResultCode counted = CountSectors(iso::SectorsForBytes(record->dataLength));
                !Succeeded(counted)) {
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
    SetName(EntryName(record->identifier, document_.Joliet()));
    fromDisk_ = false;
    changed_ = false;
    date_ = record->date;
    fileFlags_ = record->fileFlags;
    extAttrLength_ = record->extAttrLength;
    sourcePath_.reset();
    if (record->mismatch.Any()) {
        document_.ByteOrderMismatches().Note(*this, record->mismatch);
    }
    return ResultCode::kSuccess;
}

ResultCode NeritISONodeObject::LoadFromDisk(const std::string& path) {
    if (path.empty()) {
        return ResultCode::kFailed;
    }
    const auto entry = LookUpDiskEntry(path);
    if (!entry) {
        return ResultCode::kCannotLoadFile;
    }
    return LoadFromDiskEntry(path, *entry);
}

ResultCode NeritISONodeObject::LoadFromDiskEntry(const std::string& path,
                                                 const DiskEntryInfo& entry) {
    if (entry.size > 0xFFFFFFFFULL) {
        return ResultCode::kFileTooLarge;
    }
    const std::uint32_t size =
        entry.IsDirectory() ? iso::kSectorSize : static_cast<std::uint32_t>(entry.size);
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
    extAttrLength_ = 0;
    lba_ = 0;
    sectorCount_ = 0;
    extent_ = nullptr;
    document_.SetModified(true);
    if (const Job* job = document_.AddJob()) {
        job->Report({JobProgress::Kind::kEntry, 0, 0, this});
    }
    return ResultCode::kSuccess;
}

ResultCode NeritISONodeObject::CopyFrom(const NeritISONodeObject& other) {
    std::uint32_t size = other.size_;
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
    return ResultCode::kSuccess;
}

void NeritISONodeObject::GiveBack() {
    if (extent_ != nullptr) {
        document_.ReleaseData(extent_);
        extent_ = nullptr;
    }
    if (countedSectors_ != 0) {
        document_.AddSectors(-static_cast<std::int64_t>(countedSectors_));
        countedSectors_ = 0;
    }
}

ResultCode NeritISONodeObject::Release() {
    GiveBack();
    document_.SetModified(true);
    SetChanged(true);
    return ResultCode::kSuccess;
}

ResultCode NeritISONodeObject::SetChanged(bool on) {
    if (!fromDisk_) {
        changed_ = on;
    }
    return ResultCode::kSuccess;
}

const ShortName& NeritISONodeObject::ShortNameText() const {
    if (parent_ != nullptr) {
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
    if (text.size() >= kMaxNameBytes) {
        text = Utf8Prefix(text, kMaxNameBytes - 1);
    }
    text = text.substr(0, text.find(iso::kVersionSeparator));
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
    const std::size_t dot = name_.find('.');
    return dot == std::string::npos ? std::string() : name_.substr(dot + 1);
}

std::string NeritISONodeObject::PathFromRoot() const {
    if (parent_ == nullptr) {
        return {};
    }
    return parent_->PathFromRoot() + "/" + name_;
}

std::string NeritISONodeObject::DateText() const {
    return nerit::DateText(date_);
}

}  // namespace nerit
