// What files and directories of an image document share: the names, size, date and ISO 9660
// flags of an entry, and where its data comes from: a run of sectors of the source image
// (loaded from a directory record) or a file or folder on disk (added by the user). Each node
// keeps the document's sector total and sector map up to date for its own data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_extent.h"
#include "core/node_rare_parts.h"
#include "core/posix_attributes.h"
#include "core/record_date.h"
#include "core/result_code.h"
#include "core/short_name.h"
#include "platform/disk_entry.h"

namespace nerit {

class NeritISOControl;
class NeritISONodeTree;
struct RockRidgeEntry;
struct SectorExtent;

enum class NodeKind : std::uint8_t { kDirectory = 1, kFile = 2 };

// Longest name a node keeps, in bytes, cut between UTF-8 characters.
inline constexpr std::size_t kMaxNameBytes = 255;

// The name an entry added from disk takes: the last part of its path (trailing '/' aside);
// the file-system root is called "root".
std::string_view NameOfPath(std::string_view path);

class NeritISONodeObject {
  public:
    virtual ~NeritISONodeObject();
    NeritISONodeObject(const NeritISONodeObject&) = delete;
    NeritISONodeObject& operator=(const NeritISONodeObject&) = delete;
    // Nodes come from the block pool: an image holds hundreds of thousands of them.
    static void* operator new(std::size_t size);
    static void operator delete(void* node, std::size_t size);

    // Takes the entry from a directory record of the source image (the record's own bytes),
    // with what Rock Ridge says of it when the document reads Rock Ridge.
    ResultCode LoadRecord(std::span<const std::uint8_t> record);
    // The same with what Rock Ridge says already decoded (none when the document reads no Rock
    // Ridge): a folder's walk decodes each child's entries once, for itself and the child.
    virtual ResultCode LoadRecord(std::span<const std::uint8_t> record,
                                  const std::optional<RockRidgeEntry>& rockRidge);
    // Takes one more record of a file stored in several extents: its data follows the data
    // the node has.
    ResultCode AppendExtent(std::span<const std::uint8_t> record);
    // Takes the entry from a file or folder on disk (a folder with all it holds), with the
    // attributes lstat gives; a symbolic link is taken as a link with no data, never followed.
    ResultCode LoadFromDisk(const std::string& path);
    // The same for an entry already looked up.
    virtual ResultCode LoadFromDiskEntry(const std::string& path, const DiskEntryInfo& entry);
    // Takes a copy of another entry of the document, sharing its data.
    virtual ResultCode CopyFrom(const NeritISONodeObject& other);
    // Gives back the node's sectors and count before it leaves the tree.
    virtual ResultCode Release();
    ResultCode SetChanged(bool on);
    // Gives the node a new name (cut to 254 bytes, and at a ';'), through its directory,
    // which keeps its short name and sizes in step.
    virtual ResultCode Rename(std::string_view text);

    NeritISOControl& Document() const { return document_; }
    NodeKind Kind() const { return kind_; }
    bool IsDirectory() const { return kind_ == NodeKind::kDirectory; }
    NeritISONodeTree* Parent() const { return parent_; }
    const SectorExtent* Extent() const { return extent_; }
    std::uint32_t Lba() const { return lba_; }
    std::uint32_t SectorCount() const { return sectorCount_; }
    // The data's bytes as one record can give them (at most 4 GiB less one); DataSize is all.
    std::uint32_t Size() const;
    std::uint64_t DataSize() const { return size_; }
    // Where the data lies in the source image, piece by piece; none for data from disk.
    std::vector<DataExtent> DataExtents() const;
    bool MultiExtent() const { return rare_ != nullptr && !rare_->extents.empty(); }
    // What Rock Ridge (or lstat, for an entry from disk) said; Posix().Any() is false without.
    const PosixAttributes& Posix() const { return posix_; }
    bool IsSymbolicLink() const;
    // The target of a symbolic link; empty for anything else.
    const std::string& LinkTarget() const;
    std::optional<DeviceNumbers> Device() const;
    const std::string& Name() const { return name_; }
    // The 8.3 name in the primary directory, and the digit group it shares with others.
    const ShortName& ShortNameText() const;
    ShortNameGroup* Group() const { return GroupRef().get(); }
    const ShortNameGroupRef& GroupRef() const;
    bool FromDisk() const { return fromDisk_; }
    bool Changed() const { return changed_; }
    std::uint8_t FileFlags() const { return fileFlags_; }
    const RecordDate& Date() const { return date_; }
    // Logical blocks of extended attribute record in front of the data (ECMA-119 9.1.2).
    std::uint8_t ExtAttrLength() const { return extAttrLength_; }
    // The file or folder on disk the data comes from; empty for data of the image.
    const std::string& SourcePath() const;
    // Files: the text after the first '.' of the name; directories: empty.
    std::string TypeText() const;
    std::string DateText() const;
    // The names from the root down, each after a '/'; the root's is "".
    std::string PathFromRoot() const;

  protected:
    NeritISONodeObject(NeritISOControl& document, NodeKind kind, NeritISONodeTree* parent,
                       std::string_view name);

    void SetName(std::string_view name);
    // Changes the document's sector total on this node's behalf; Release gives back what
    // was counted this way.
    ResultCode CountSectors(std::int64_t delta);
    // Gives back the node's extent and what it counted, and no more: for a node that never
    // made it into the tree as much as for one that leaves it.
    virtual void GiveBack();
    NodeRareParts& RareParts();
    ResultCode ShareExtents(const NeritISONodeObject& other);
    // Drops the rare parts once nothing is left in them.
    void TrimRareParts();
    void SetSize(std::uint32_t size) { size_ = size; }
    // Takes the POSIX attributes, link target and device of an entry Rock Ridge describes.
    void TakeRockRidge(const RockRidgeEntry& entry);
    void SetFileFlags(std::uint8_t flags) { fileFlags_ = flags; }
    void SetDate(const RecordDate& date) { date_ = date; }
    void SetFromDisk(bool fromDisk) { fromDisk_ = fromDisk; }

  private:
    friend class NeritISONodeTree;

    // Changes here are told to the document's observers: someone listens, and the node is part
    // of the document's tree, not of a folder being built apart nor one taken out.
    bool Announced() const;

    NeritISOControl& document_;
    NeritISONodeTree* parent_;
    const SectorExtent* extent_ = nullptr;
    std::string name_;
    // Only nodes added from disk have one, so it is kept out of line.
    std::unique_ptr<std::string> sourcePath_;
    std::unique_ptr<NodeRareParts> rare_;
    ShortNameGroupRef group_;
    std::uint32_t lba_ = 0;
    std::uint32_t sectorCount_ = 0;
    std::uint32_t countedSectors_ = 0;
    std::uint64_t size_ = 0;
    PosixAttributes posix_;
    ShortName shortName_;
    RecordDate date_;
    NodeKind kind_;
    std::uint8_t fileFlags_ = 0;
    std::uint8_t extAttrLength_ = 0;
    bool fromDisk_ = true;
    bool changed_ = false;
    // Not in its parent's children: made for a folder but not added yet, or taken out. The
    // root never is.
    bool apart_;
};

}  // namespace nerit
