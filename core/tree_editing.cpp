// The editing operations of a directory: adding files and folders from disk, copying
// entries within the image, new folders, renaming and removing children.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/directory_sizes.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_file.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/utc_clock.h"
#include "platform/utf_text.h"

namespace nerit {

namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string NewFolderName(std::uint32_t counter) {
    return counter == 0 ? std::string("New Folder") : "New Folder " + std::to_string(counter);
}

}  // namespace

std::unique_ptr<NeritISONodeObject> NeritISONodeTree::NewChild(bool directory,
                                                               std::string_view name) {
    if (directory) {
        return std::make_unique<NeritISONodeTree>(Document(), this, name);
    }
    return std::make_unique<NeritISONodeFile>(Document(), this, name);
}

// Every edit that changes the tree leaves the document modified at once, whatever is still
// to run in the background (a removed folder's disposal).
AddedNode NeritISONodeTree::Adopt(std::unique_ptr<NeritISONodeObject> node, ResultCode loaded) {
    const ResultCode result = Succeeded(loaded) ? AddChild(node) : loaded;
    if (!Succeeded(result)) {
        Discard(std::move(node));
        return {result};
    }
    Document().SetModified(true);
    return {ResultCode::kSuccess, children_.back().get()};
}

// Whoever finds why an entry cannot be added notes it with the document: here what the entry
// is and what adding it cost, in a folder's load what listing it gave.
AddedNode NeritISONodeTree::AddFromDisk(const std::string& path) {
    if (path.empty()) {
        return {ResultCode::kFailed};
    }
    const auto entry = LookUpDiskEntryNoFollow(path);
    if (!entry) {
        Document().NoteLeftOut(path, std::strerror(errno));
        return {ResultCode::kCannotLoadFile};
    }
    if (entry->kind != EntryKind::kFile && entry->kind != EntryKind::kLink &&
        !entry->IsDirectory()) {
        Document().NoteLeftOut(path, std::string("it is ") + EntryKindText(entry->kind) +
                                         "; only files, folders and symbolic links go into an "
                                         "image");
        return {ResultCode::kCannotLoadFile};
    }
    std::unique_ptr<NeritISONodeObject> node = NewChild(entry->IsDirectory(), "");
    const ResultCode loaded = node->LoadFromDiskEntry(path, *entry);
    const AddedNode added = Adopt(std::move(node), loaded);
    if (!Succeeded(added.result) && added.result != ResultCode::kCannotLoadFile &&
        added.result != ResultCode::kCancelled) {
        Document().NoteLeftOut(path, ResultMessage(added.result));
    }
    return added;
}

ResultCode NeritISONodeTree::LoadFromDiskEntry(const std::string& path,
                                               const DiskEntryInfo& entry) {
    if (const ResultCode loaded = NeritISONodeObject::LoadFromDiskEntry(path, entry);
        !Succeeded(loaded)) {
        return loaded;
    }
    if ((FileFlags() & iso::kFileFlagDirectory) == 0) {
        return ResultCode::kFailed;
    }
    // Links are not followed, but a folder mounted again inside itself would still make the
    // add endless: it is left out.
    FolderAncestry& ancestry = Document().FoldersBeingAdded();
    if (!ancestry.Enter(entry.device, entry.inode)) {
        Document().NoteLeftOut(path,
                               "a folder that holds it, mounted again inside, or nested too "
                               "deep");
        return ResultCode::kCannotLoadFile;
    }
    // A folder that cannot be read whole is left out rather than saved as less than it holds.
    std::vector<std::string> names;
    if (!ListFolder(path, names)) {
        ancestry.Leave();
        Document().NoteLeftOut(path, std::strerror(errno));
        return ResultCode::kCannotLoadFile;
    }
    children_.reserve(names.size());
    for (const std::string& name : names) {
        if (AddCancelled()) {
            break;
        }
        AddFromDisk(JoinPath(path, name));  // an entry that cannot be added is missing
    }
    ancestry.Leave();
    // A folder cut short by a cancel is not added at all.
    if (AddCancelled()) {
        return ResultCode::kCancelled;
    }
    if (Parent() != nullptr) {
        Parent()->SetChanged(true);
    }
    SetChanged(true);
    return ResultCode::kSuccess;
}

bool NeritISONodeTree::AddCancelled() const {
    const Job* job = Document().AddJob();
    return job != nullptr && job->CancelRequested();
}

AddedNode NeritISONodeTree::CopyChild(const NeritISONodeObject* node) {
    if (node == nullptr) {
        return {ResultCode::kFailed};
    }
    std::unique_ptr<NeritISONodeObject> copy = NewChild(node->IsDirectory(), node->Name());
    const ResultCode copied = copy->CopyFrom(*node);
    return Adopt(std::move(copy), copied);
}

ResultCode NeritISONodeTree::CopyFrom(const NeritISONodeObject& other) {
    const auto* source = dynamic_cast<const NeritISONodeTree*>(&other);
    if (source == nullptr) {
        return ResultCode::kFailed;
    }
    if (const ResultCode copied = NeritISONodeObject::CopyFrom(other); !Succeeded(copied)) {
        return copied;
    }
    SetFromDisk(true);
    if ((FileFlags() & iso::kFileFlagDirectory) == 0) {
        return ResultCode::kFailed;
    }
    children_.reserve(source->children_.size());
    for (const auto& child : source->children_) {
        CopyChild(child.get());  // a child that cannot be copied is missing
    }
    if (Parent() != nullptr) {
        Parent()->SetChanged(true);
    }
    SetChanged(true);
    return ResultCode::kSuccess;
}

AddedNode NeritISONodeTree::NewFolder() {
    std::string name;
    while (newFolderCounter_ < kNewFolderLimit) {
        std::string candidate = NewFolderName(newFolderCounter_++);
        if (!HasChildNamed(candidate)) {
            name = std::move(candidate);
            break;
        }
    }
    if (name.empty()) {
        return {ResultCode::kFailed};
    }
    auto folder = std::make_unique<NeritISONodeTree>(Document(), this, name);
    const ResultCode counted = folder->CountSectors(iso::SectorsForBytes(iso::kSectorSize));
    if (Succeeded(counted)) {
        folder->SetFileFlags(iso::kFileFlagDirectory);
        folder->SetDate(DateFromFileTime(UtcNowSeconds()));
        Document().SetModified(true);
    }
    return Adopt(std::move(folder), counted);
}

ResultCode NeritISONodeTree::RenameChild(NeritISONodeObject& child, std::string_view name) {
    EnsureShortNames();
    const std::uint64_t oldPrimary = primaryDirSize_;
    const std::uint64_t oldJoliet = jolietDirSize_;
    // The old records come off by plain subtraction; the new ones go on by the sector rule.
    std::uint64_t primary =
        oldPrimary - std::min(oldPrimary, PrimaryRecordSize(child.shortName_.View().size()));
    std::uint64_t joliet =
        oldJoliet - std::min(oldJoliet, JolietRecordSize(Utf16Length(child.name_)));
    ShortName shortName;
    ShortNameGroupRef group = child.group_;
    const bool mangled = shortNames_.Make(name, shortName, group);
    SetSizes(GrowBySector(primary, PrimaryRecordSize(shortName.View().size())),
             GrowBySector(joliet, JolietRecordSize(Utf16Length(name))));
    if (const ResultCode result = RecomputeSize(); !Succeeded(result)) {
        if (mangled) {
            ReleaseShortNameDigit(shortName, group.get());
        }
        SetSizes(oldPrimary, oldJoliet);
        return result;
    }
    const bool announced = child.Announced();
    if (announced) {
        Document().Observers().Tell(
            [&child](DocumentObserver& observer) { observer.NodeAboutToBeRenamed(child); });
    }
    ReleaseShortNameDigit(child.shortName_, child.group_.get());
    child.shortName_ = shortName;
    child.group_ = std::move(group);
    child.SetName(name);
    ReindexChildren();
    SetChanged(true);
    if (announced) {
        Document().Observers().Tell(
            [&child](DocumentObserver& observer) { observer.NodeRenamed(child); });
    }
    return ResultCode::kSuccess;
}

ResultCode NeritISONodeTree::RemoveChild(const NeritISONodeObject* child) {
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [child](const auto& held) { return held.get() == child; });
    if (found == children_.end()) {
        return ResultCode::kFailed;
    }
    const bool announced = Announced();
    const auto row = static_cast<std::uint32_t>(found - children_.begin());
    if (announced) {
        Document().Observers().Tell([this, row](DocumentObserver& observer) {
            observer.ChildrenAboutToBeRemoved(*this, row, row);
        });
    }
    EnsureShortNames();
    NeritISONodeObject& removed = **found;
    ReleaseShortNameDigit(removed.shortName_, removed.group_.get());
    shortNames_.Erase(&removed);
    shortNames_.ForgetFullStems();
    if (namesIndexed_) {
        names_.Erase(&removed);
    }
    SetSizes(
        primaryDirSize_ -
            std::min(primaryDirSize_, PrimaryRecordSize(removed.shortName_.View().size())),
        jolietDirSize_ - std::min(jolietDirSize_, JolietRecordSize(Utf16Length(removed.name_))));
    RecomputeSize();
    totalBytes_ -= std::min<std::uint64_t>(totalBytes_, removed.DataSize());
    std::unique_ptr<NeritISONodeObject> node = std::move(*found);
    children_.erase(found);
    node->apart_ = true;
    if (announced) {
        Document().Observers().Tell(
            [this, row](DocumentObserver& observer) { observer.ChildrenRemoved(*this, row, row); });
    }
    // Marked before a folder is handed over, so the mark is announced here and not from the
    // disposal thread.
    Document().SetModified(true);
    SetChanged(true);
    if (node->IsDirectory()) {
        Document().DisposeInBackground(std::move(node));
    } else {
        node->Release();
    }
    return ResultCode::kSuccess;
}

bool NeritISONodeTree::Reorder(std::span<const std::uint32_t> order) {
    if (order.size() != children_.size()) {
        return false;
    }
    std::vector<bool> taken(children_.size(), false);
    for (const std::uint32_t from : order) {
        if (from >= children_.size() || taken[from]) {
            return false;
        }
        taken[from] = true;
    }
    const bool announced = Announced();
    if (announced) {
        Document().Observers().Tell(
            [this](DocumentObserver& observer) { observer.ChildrenAboutToBeReordered(*this); });
    }
    ChildList reordered;
    reordered.reserve(children_.size());
    for (const std::uint32_t from : order) {
        reordered.push_back(std::move(children_[from]));
    }
    children_ = std::move(reordered);
    ReindexChildren();
    if (announced) {
        Document().Observers().Tell([this, order](DocumentObserver& observer) {
            observer.ChildrenReordered(*this, order);
        });
    }
    return true;
}

void NeritISONodeTree::ReindexChildren() {
    // Both lookups are built again on their next use, in the list order of then: a sort of a
    // large folder then costs no more than the sort. Short names not made yet are made now,
    // in the order the children had until here.
    names_.Clear();
    namesIndexed_ = false;
    EnsureShortNames();
    shortIndexStale_ = true;
}

}  // namespace nerit
