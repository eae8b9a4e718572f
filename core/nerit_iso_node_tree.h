// A directory of the image document: owns its children in list order, loads them from its
// directory extent, keeps the sizes its primary and Joliet extents will have when written,
// and gives every child its 8.3 short name. Name lookups go through hash indexes; the one by
// long name is built on the first lookup, since most directories are never searched.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/nerit_iso_node_object.h"
#include "core/node_hash_index.h"
#include "core/short_name_index.h"

namespace nerit {

// What an edit that adds a child gives back: its result and, on success, the new child.
struct AddedNode {
    ResultCode result = ResultCode::kSuccess;
    NeritISONodeObject* node = nullptr;
};

class NeritISONodeTree : public NeritISONodeObject {
  public:
    using ChildList = std::vector<std::unique_ptr<NeritISONodeObject>>;
    // The counter of New Folder names stops here.
    static constexpr std::uint32_t kNewFolderLimit = 0x80000;

    // A new directory counts one sector for its extent at once.
    NeritISONodeTree(NeritISOControl& document, NeritISONodeTree* parent, std::string_view name);
    ~NeritISONodeTree() override;

    // Loads the directory and, recursively, everything below it. Entries that cannot be
    // loaded are left out and noted with the document.
    using NeritISONodeObject::LoadRecord;
    ResultCode LoadRecord(std::span<const std::uint8_t> record,
                          const std::optional<RockRidgeEntry>& rockRidge) override;
    // Releases and destroys every child, then gives back the directory's own data. The root
    // cannot be released.
    ResultCode Release() override;
    // The folder's own entry, then everything in it, each entry added with AddFromDisk.
    ResultCode LoadFromDiskEntry(const std::string& path, const DiskEntryInfo& entry) override;
    // A copy of another directory with copies of all it holds, sharing their data.
    ResultCode CopyFrom(const NeritISONodeObject& other) override;

    // Editing. Each keeps the sector total, the directory sizes and the short names in step,
    // and tells the document's observers before and after it changes the children; a failed
    // edit leaves the children and the sector total as they were and tells nothing.
    // A file, a symbolic link (as a link, never followed), or a folder with everything in it,
    // from disk.
    AddedNode AddFromDisk(const std::string& path);
    // A copy of an entry of the document (a folder with everything in it), sharing its data.
    AddedNode CopyChild(const NeritISONodeObject* node);
    // An empty folder named "New Folder", "New Folder 1", ... whichever is free first.
    AddedNode NewFolder();
    // Re-derives a child's short name and this directory's sizes for a new name, then sets it.
    ResultCode RenameChild(NeritISONodeObject& child, std::string_view name);
    // Takes the child out, gives its sectors back and destroys it (a folder in the background).
    ResultCode RemoveChild(const NeritISONodeObject* child);

    // Puts the children in a new order: child i becomes the one that was at order[i]. The
    // window's sorting of a shown directory does this; a saved image lists them so. False,
    // and no change, when order is not a permutation of the children.
    bool Reorder(std::span<const std::uint32_t> order);
    // Appends a node. On success the directory owns it; on failure the caller still does.
    ResultCode AddChild(std::unique_ptr<NeritISONodeObject>& node);
    // A child whose name equals text without regard to case; false for no text.
    bool HasChildNamed(std::string_view text) const;
    // The first child, in list order, named exactly text.
    NeritISONodeObject* FindChild(std::string_view text) const;
    // Sets the directory's size from the extent size the document's names need.
    ResultCode RecomputeSize();
    bool MakeShortName(std::string_view longName, ShortName& shortName, ShortNameGroupRef& group);
    // Gives the children loaded from the image their short names, in list order, exactly as
    // adding them one by one would have; nothing when they have them already.
    void EnsureShortNames() const;

    const ChildList& Children() const { return children_; }
    std::uint64_t JolietDirSize() const { return jolietDirSize_; }
    std::uint64_t PrimaryDirSize() const { return primaryDirSize_; }
    std::uint64_t TotalBytes() const { return totalBytes_; }
    std::uint32_t NewFolderCounter() const { return newFolderCounter_; }

  protected:
    void GiveBack() override;

  private:
    friend class NeritISOControl;

    // Gives back what a node that is not added counted, and destroys it.
    static void Discard(std::unique_ptr<NeritISONodeObject> node);
    std::unique_ptr<NeritISONodeObject> NewChild(bool directory, std::string_view name);
    // Adds a node that its load or copy made ready, or discards it.
    AddedNode Adopt(std::unique_ptr<NeritISONodeObject> node, ResultCode loaded);
    // Whether whoever follows the add from disk under way asked it to stop.
    bool AddCancelled() const;
    // After a child's names or the list's order changed: the lookups follow the list order.
    void ReindexChildren();
    // Destroys every child without releasing it or telling anyone: for a folder being loaded,
    // or one that has left the tree.
    void ClearChildren();

    ResultCode WalkExtent(std::span<const std::uint8_t> extent);
    ResultCode Append(std::unique_ptr<NeritISONodeObject>& node, bool makeShortName);
    // Loads the entry of one record, or of the records of a file stored in several extents.
    void TakeOwnRockRidge(std::span<const std::uint8_t> self);
    void LoadChild(std::span<const std::span<const std::uint8_t>> pieces);
    bool DataRunsPastEnd(const NeritISONodeObject& file) const;
    void SetSizes(std::uint64_t primary, std::uint64_t joliet);

    struct LongName {
        static std::string_view Of(const NeritISONodeObject* child) { return child->Name(); }
    };
    const NodeHashIndex<LongName>& Names() const;

    ChildList children_;
    mutable NodeHashIndex<LongName> names_;
    mutable bool namesIndexed_ = false;
    mutable ShortNameIndex shortNames_;
    mutable bool shortNamesPending_ = false;
    // The short-name index is out of the list's order and built again before its next use.
    mutable bool shortIndexStale_ = false;
    std::uint64_t jolietDirSize_;
    std::uint64_t primaryDirSize_;
    std::uint64_t totalBytes_ = 0;
    std::uint32_t newFolderCounter_ = 0;
};

}  // namespace nerit
