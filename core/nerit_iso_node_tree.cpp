/*
 * Loads a directory of the image from its extent and keeps its children, sizes and name indexes in
 * step with each other and with the document's sector total. LoadRecord enters the document's load
 * guard, takes the directory's own record, reads its extent and walks it; WalkExtent groups the
 * records of multi-extent files and LoadChild turns each group into a child, following Rock Ridge
 * child links, hiding relocated directories and noting entries it has to leave out. Append grows
 * the primary and Joliet sizes, lets RecomputeSize count the change in sectors, then links the
 * child in between observer calls. The long-name index and short names are built lazily, tracked
 * by namesIndexed_, shortNamesPending_ and shortIndexStale_.
 */
#include "core/nerit_iso_node_tree.h"

#include <algorithm>

#include "core/directory_record.h"
#include "core/directory_sizes.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_file.h"
#include "core/rock_ridge.h"
#include "platform/utf_text.h"

namespace nerit {

namespace {

// The largest directory extent a record can describe, in whole sectors.
constexpr std::uint64_t kMaxDirectoryBytes = 0xFFFFFFFFULL & ~std::uint64_t{iso::kSectorMask};

// Adding the mask and then clearing its bits rounds up to a multiple of mask + 1: with a mask of
// 2047, 2049 bytes become 4096 and 4096 stays 4096.
std::uint64_t RoundUpToSector(std::uint64_t bytes) {
    return (bytes + iso::kSectorMask) & ~std::uint64_t{iso::kSectorMask};
}

// Turns the result that made LoadChild drop an entry into the text of its damage note; any other
// code gets the generic wording.
const char* DamageReason(ResultCode code) {
    switch (code) {
        case ResultCode::kInvalidFileEntry:
            return "damaged directory record";
        case ResultCode::kFailed:
            return "its sectors overlap other data or lie beyond the largest image";
        case ResultCode::kInvalidDirectory:
            return "not a usable directory (a loop, a shared or too deep directory, or no "
                   "records)";
        case ResultCode::kReadFailed:
            return "its extent lies beyond the end of the image";
        case ResultCode::kNoSpace:
            return "the image would pass its capacity";
        default:
            return "cannot be loaded";
    }
}

// The name of a record, as much of it as lies within the bytes given, for reports of damage.
std::string RecordedName(std::span<const std::uint8_t> record, bool joliet) {
    // A record too short to reach its identifier has no name to show.
    if (record.size() <= iso::kDrId) {
        return "(unnamed)";
    }
    // The length byte is clamped to the bytes present, so a damaged length never reads past the
    // record.
    const std::size_t length =
        std::min<std::size_t>(record[iso::kDrIdLength], record.size() - iso::kDrId);
    return EntryName(record.subspan(iso::kDrId, length), joliet);
}

// Visits each record of a directory extent as the walk of ECMA-119 9.1 meets them: a zero
// length byte ends a sector's records; visit(offset, length) for every other record.
template <class Visit>
void ForEachRecord(std::span<const std::uint8_t> extent, Visit&& visit) {
    for (std::size_t offset = 0; offset < extent.size();) {
        const std::uint8_t length = extent[offset];
        if (length == 0) {
            // A zero length byte means the rest of the sector is padding, so the walk jumps to the
            // next sector boundary: with 2048-byte sectors, offset 3000 goes on at 4096.
            offset = (offset / iso::kSectorSize + 1) * iso::kSectorSize;
            continue;
        }
        visit(offset, length);
        offset += length;
        // Records start on even offsets, so an odd end is padded by one: a 33-byte record at 0
        // puts the next at 34.
        offset += offset & 1U;
    }
}

// Whether record goes on with the file whose record before it is previous: the same
// identifier, and previous said more records follow.
bool ContinuesFile(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> record) {
    // If either record fails to decode, the group ends there; identifiers are compared byte for
    // byte.
    const auto before = DecodeDirectoryRecord(previous);
    const auto next = DecodeDirectoryRecord(record);
    return before && next && (before->fileFlags & iso::kFileFlagMultiExtent) != 0 &&
           (before->fileFlags & iso::kFileFlagDirectory) == 0 &&
           std::equal(before->identifier.begin(), before->identifier.end(),
                      next->identifier.begin(), next->identifier.end());
}

}  // namespace

NeritISONodeTree::NeritISONodeTree(NeritISOControl& document, NeritISONodeTree* parent,
                                   std::string_view name)
    : NeritISONodeObject(document, NodeKind::kDirectory, parent, name),
      jolietDirSize_(iso::kDirectoryStartBytes),
      primaryDirSize_(iso::kDirectoryStartBytes) {
    // Counts the sectors for the rounded starting size on the document's total.
    RecomputeSize();
}

NeritISONodeTree::~NeritISONodeTree() = default;

ResultCode NeritISONodeTree::LoadRecord(std::span<const std::uint8_t> bytes,
                                        const std::optional<RockRidgeEntry>& rockRidge) {
    const auto record = DecodeDirectoryRecord(bytes);
    if (!record) {
        return ResultCode::kInvalidFileEntry;
    }
    // The records follow the extended attribute record's blocks.
    const std::uint32_t first = record->extent + record->extAttrLength;
    // Each call to Enter is paired with the Leave below; result is carried through rather than
    // returned early, so the guard is always left.
    const std::uint32_t sectors = iso::SectorsForBytes(record->dataLength);
    DirectoryLoadGuard& guard = Document().LoadGuard();
    // Any verdict but kWalk refuses the directory before anything is read.
    if (guard.Enter(first, sectors) != DirectoryLoadGuard::Verdict::kWalk) {
        return ResultCode::kInvalidDirectory;
    }
    ResultCode result = NeritISONodeObject::LoadRecord(bytes, rockRidge);
    if (Succeeded(result)) {
        // Emptying first makes a reload start from a new directory's sizes and indexes instead of
        // adding to the old ones.
        ClearChildren();
        std::vector<std::uint8_t> extent;
        result = Document().ReadSectors(first, sectors, extent);
        if (Succeeded(result)) {
            result = WalkExtent(extent);
        }
    }
    guard.Leave();
    return result;
}

// A first pass only counts records, so that children_ is resized once.
ResultCode NeritISONodeTree::WalkExtent(std::span<const std::uint8_t> extent) {
    std::size_t records = 0;
    ForEachRecord(extent, [&records](std::size_t, std::uint8_t) { ++records; });
    children_.reserve(children_.size() + records);
    // Short names are made when first needed: most images are only browsed.
    shortNamesPending_ = true;
    // Counts every record met, including ones too short to load, so that "." and ".." are always
    // the first two.
    std::uint32_t counted = 0;
    // The records of a file stored in several extents follow one another; each but the last
    // says more follow.
    std::vector<std::span<const std::uint8_t>> pieces;
    ForEachRecord(extent, [&](std::size_t offset, std::uint8_t length) {
        // The first two records are the directory itself and its parent.
        const std::size_t sectorEnd = (offset / iso::kSectorSize + 1) * iso::kSectorSize;
        // The record is cut at its sector's end, so a bad length cannot pull bytes of the next
        // sector into it.
        const auto record =
            extent.subspan(offset, std::min<std::size_t>(length, sectorEnd - offset));
        // The root has no record but its own, where Rock Ridge keeps its attributes.
        if (++counted == 1 && Parent() == nullptr) {
            TakeOwnRockRidge(record);
        }
        // Records shorter than the minimum length are skipped.
        if (counted > 2 && length >= iso::kDrMinEntryLength) {
            // A record that does not continue the open group closes it, and that group is loaded
            // before the record starts a new one.
            if (!pieces.empty() && !ContinuesFile(pieces.back(), record)) {
                LoadChild(pieces);
                pieces.clear();
            }
            pieces.push_back(record);
        }
    });
    // The last group has no record after it to close it.
    if (!pieces.empty()) {
        LoadChild(pieces);
    }
    // Fewer than two records means no "." and "..", so the directory is reported invalid even
    // though children may already have been loaded.
    return counted < 2 ? ResultCode::kInvalidDirectory : ResultCode::kSuccess;
}

void NeritISONodeTree::TakeOwnRockRidge(std::span<const std::uint8_t> self) {
    const auto decoded = DecodeDirectoryRecord(self);
    // Nothing is taken when the record does not decode or carries no Rock Ridge.
    if (const auto rockRidge = decoded ? Document().RockRidgeOf(*decoded, self) : std::nullopt) {
        TakeRockRidge(*rockRidge);
    }
}

bool NeritISONodeTree::DataRunsPastEnd(const NeritISONodeObject& file) const {
    const std::vector<DataExtent> extents = file.DataExtents();
    return std::any_of(extents.begin(), extents.end(), [this](const DataExtent& extent) {
        // Zero-byte extents are ignored; with 2048-byte sectors, 5000 bytes starting at sector 10
        // end at byte 25480, and any extent ending past LogicalSize counts.
        return extent.bytes != 0 && extent.FirstDataSector() * iso::kSectorSize + extent.bytes >
                                        Document().LogicalSize();
    });
}

void NeritISONodeTree::LoadChild(std::span<const std::span<const std::uint8_t>> pieces) {
    const std::span<const std::uint8_t> record = pieces.front();
    const auto decoded = DecodeDirectoryRecord(record);
    // Rock Ridge is read from the first record of the group only.
    const std::optional<RockRidgeEntry> rockRidge =
        decoded ? Document().RockRidgeOf(*decoded, record) : std::nullopt;
    bool directory = decoded && (decoded->fileFlags & iso::kFileFlagDirectory) != 0;
    if (rockRidge && rockRidge->relocated && directory) {
        Document().NoteRelocatedHidden();
        return;  // shown where its child link points from
    }
    // The hidden count before loading shows whether this child's subtree hid any relocated
    // directory.
    const std::uint32_t hiddenBefore = Document().RelocatedHidden();
    std::unique_ptr<NeritISONodeObject> child;
    ResultCode result = ResultCode::kSuccess;
    if (rockRidge && rockRidge->childLink) {
        // A relocated directory is read from its own "." record, and shown here under this
        // entry's name.
        directory = true;
        child = NewChild(true, "");
        std::vector<std::uint8_t> self;
        // The child link names the sector of the directory's "." record; that single sector is
        // read and loaded, and the name is set afterwards because "." carries no usable one.
        result = Document().ReadSectors(*rockRidge->childLink, 1, self);
        if (Succeeded(result)) {
            result = child->LoadRecord(self);
        }
        if (Succeeded(result)) {
            // The Rock Ridge name wins; otherwise the identifier is decoded as a primary name,
            // never as Joliet.
            child->SetName(rockRidge->name ? *rockRidge->name
                                           : EntryName(decoded->identifier, false));
        }
    } else {
        child = NewChild(directory, "");
        result = child->LoadRecord(record, rockRidge);
        // The remaining records are appended in order, stopping at the first failure.
        for (std::size_t i = 1; Succeeded(result) && i < pieces.size(); ++i) {
            result = child->AppendExtent(pieces[i]);
        }
    }
    // A folder that held nothing but relocated directories (genisoimage's rr_moved) is no
    // folder of the tree Rock Ridge shows; a save would keep it empty.
    if (Succeeded(result) && directory && Document().RelocatedHidden() != hiddenBefore &&
        static_cast<const NeritISONodeTree&>(*child).Children().empty()) {
        // Discard gives back whatever the folder counted before it is destroyed.
        Discard(std::move(child));
        return;
    }
    if (Succeeded(result)) {
        // A file of a cut-short image stays listed, so what it names is known, and is noted.
        if (!directory && DataRunsPastEnd(*child)) {
            Document().NoteDamage(PathFromRoot() + "/" + child->Name() +
                                  ": its data runs past the end of the image");
        }
        // No short name yet: WalkExtent left them pending, and EnsureShortNames makes them all in
        // list order later.
        result = Append(child, false);
        if (Succeeded(result)) {
            return;
        }
    }
    // The name comes from the raw record, since a failed child may never have taken one; a failure
    // from Append, such as kNoSpace, lands here too.
    Document().NoteDamage("left out " + PathFromRoot() + "/" +
                          RecordedName(record, Document().JolietNames()) + ": " +
                          DamageReason(result));
    // Whatever the entry had reserved and counted goes back before it is dropped.
    Discard(std::move(child));
}

void NeritISONodeTree::SetSizes(std::uint64_t primary, std::uint64_t joliet) {
    // Only stores the byte sizes; RecomputeSize turns them into the node's size and sector count.
    primaryDirSize_ = primary;
    jolietDirSize_ = joliet;
}

ResultCode NeritISONodeTree::RecomputeSize() {
    const std::uint64_t wanted =
        RoundUpToSector(Document().Joliet() ? jolietDirSize_ : primaryDirSize_);
    if (wanted > kMaxDirectoryBytes) {
        return ResultCode::kNoSpace;
    }
    const auto size = static_cast<std::uint32_t>(wanted);
    if (size != Size()) {
        // Only the difference in whole sectors is counted: going from 2048 to 4096 bytes with
        // 2048-byte sectors adds one; if counting fails, the size stays as it was.
        const ResultCode counted = CountSectors(std::int64_t{iso::SectorsForBytes(size)} -
                                                std::int64_t{iso::SectorsForBytes(Size())});
        if (!Succeeded(counted)) {
            return counted;
        }
        SetSize(size);
    }
    return ResultCode::kSuccess;
}

void NeritISONodeTree::ClearChildren() {
    // Children are destroyed without giving anything back, so a caller that still counts their
    // sectors must give them back first, as GiveBack does.
    children_.clear();
    names_.Clear();
    namesIndexed_ = false;
    shortNames_.Clear();
    shortNamesPending_ = false;
    shortIndexStale_ = false;
    SetSizes(iso::kDirectoryStartBytes, iso::kDirectoryStartBytes);
    // Shrinks the directory's own count back to a new directory's.
    RecomputeSize();
    totalBytes_ = 0;
}

ResultCode NeritISONodeTree::AddChild(std::unique_ptr<NeritISONodeObject>& node) {
    // Pending short names are made first, so the new child's short name is derived after those of
    // the children before it.
    EnsureShortNames();
    return Append(node, true);
}

void NeritISONodeTree::EnsureShortNames() const {
    // A stale index is rebuilt from the short names the children already hold, in list order.
    if (shortIndexStale_) {
        shortIndexStale_ = false;
        shortNames_.Clear();
        for (const auto& child : children_) {
            shortNames_.Insert(child.get());
        }
    }
    if (!shortNamesPending_) {
        return;
    }
    shortNamesPending_ = false;
    // Mutates only mutable members, which is why a const method can do this.
    for (const auto& child : children_) {
        shortNames_.Make(child->name_, child->shortName_, child->group_);
        shortNames_.Insert(child.get());
    }
}

ResultCode NeritISONodeTree::Append(std::unique_ptr<NeritISONodeObject>& node, bool makeShortName) {
    const std::uint64_t oldPrimary = primaryDirSize_;
    const std::uint64_t oldJoliet = jolietDirSize_;
    const std::string& name = node->Name();
    // Both sizes grow by the record the name needs: its bytes for the primary record, its UTF-16
    // length for the Joliet one.
    SetSizes(GrowBySector(primaryDirSize_, PrimaryRecordSize(name.size())),
             GrowBySector(jolietDirSize_, JolietRecordSize(Utf16Length(name))));
    if (const ResultCode result = RecomputeSize(); !Succeeded(result)) {
        // On failure the old sizes come back and the node is untouched, so the caller still owns
        // it.
        SetSizes(oldPrimary, oldJoliet);
        return result;
    }
    const bool announced = Announced();
    // The new child's row is the current count, since it goes at the end.
    const auto row = static_cast<std::uint32_t>(children_.size());
    if (announced) {
        Document().Observers().Tell([this, row](DocumentObserver& observer) {
            observer.ChildrenAboutToBeInserted(*this, row, row);
        });
    }
    NeritISONodeObject* child = node.get();
    if (makeShortName) {
        shortNames_.Make(child->name_, child->shortName_, child->group_);
        shortNames_.Insert(child);
    }
    child->parent_ = this;
    child->apart_ = false;
    // An index not built yet picks the child up when Names() first builds it.
    if (namesIndexed_) {
        names_.Insert(child);
    }
    totalBytes_ += child->DataSize();
    children_.push_back(std::move(node));
    if (announced) {
        Document().Observers().Tell([this, row](DocumentObserver& observer) {
            observer.ChildrenInserted(*this, row, row);
        });
    }
    return ResultCode::kSuccess;
}

const NodeHashIndex<NeritISONodeTree::LongName>& NeritISONodeTree::Names() const {
    // Built on the first lookup from the children in list order.
    if (!namesIndexed_) {
        for (const auto& child : children_) {
            names_.Insert(child.get());
        }
        namesIndexed_ = true;
    }
    return names_;
}

bool NeritISONodeTree::HasChildNamed(std::string_view text) const {
    bool found = false;
    if (!text.empty()) {
        // The callback returns false after the first candidate to stop the search.
        Names().ForEach(text, [&found](const NeritISONodeObject*) {
            found = true;
            return false;
        });
    }
    return found;
}

NeritISONodeObject* NeritISONodeTree::FindChild(std::string_view text) const {
    const NeritISONodeObject* first = nullptr;
    // Candidates from the index are checked for exact equality; returning false once one matches
    // stops the walk, so the first in list order wins.
    Names().ForEach(text, [&](const NeritISONodeObject* child) {
        if (child->Name() == text) {
            first = child;
        }
        return first == nullptr;
    });
    // The children are this directory's own; the index only hands them out as const.
    return const_cast<NeritISONodeObject*>(first);
}

bool NeritISONodeTree::MakeShortName(std::string_view longName, ShortName& shortName,
                                     ShortNameGroupRef& group) {
    // The index has to be current, so the new short name avoids every existing one.
    EnsureShortNames();
    return shortNames_.Make(longName, shortName, group);
}

ResultCode NeritISONodeTree::Release() {
    // The root has no parent and is refused with kFailed.
    if (Parent() == nullptr) {
        return ResultCode::kFailed;
    }
    return NeritISONodeObject::Release();
}

void NeritISONodeTree::GiveBack() {
    // Children give back first, recursively, while they are still listed; ClearChildren then
    // destroys them and shrinks the sizes, and the base gives back the directory's own extent and
    // count last.
    for (const auto& child : children_) {
        child->GiveBack();
    }
    ClearChildren();
    NeritISONodeObject::GiveBack();
}

void NeritISONodeTree::Discard(std::unique_ptr<NeritISONodeObject> node) {
    // The node is destroyed when the parameter goes out of scope, after it has given back.
    node->GiveBack();
}

}  // namespace nerit
