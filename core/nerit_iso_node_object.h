// What files and directories of an image document share: the names, size, date and ISO 9660
// flags of an entry, and where its data comes from: a run of sectors of the source image
// (loaded from a directory record) or a file or folder on disk (added by the user). Each node
// keeps the document's sector total and sector map up to date for its own data.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/record_date.h"
#include "core/result_code.h"
#include "core/short_name.h"
#include "platform/disk_entry.h"

namespace nerit {

class NeritISOControl;
class NeritISONodeTree;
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

    // Takes the entry from a directory record of the source image (the record's own bytes).
    virtual ResultCode LoadRecord(std::span<const std::uint8_t> record);
    // Takes the entry from a file or folder on disk (a folder with all it holds).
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
    std::uint32_t Size() const { return size_; }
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
    void SetSize(std::uint32_t size) { size_ = size; }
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
    ShortNameGroupRef group_;
    std::uint32_t lba_ = 0;
    std::uint32_t sectorCount_ = 0;
    std::uint32_t size_ = 0;
    std::uint32_t countedSectors_ = 0;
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
