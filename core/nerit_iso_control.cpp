/*
 * Holds the image document's state. Opening reads the container's system area and volume
 * descriptors, picks the Joliet or primary tree, looks for Rock Ridge on the primary root, loads
 * the node tree, then records the sector runs in use. usedSectors_ is an atomic total that
 * AddSectors changes by compare-and-swap; ReserveData and ReleaseData keep it in step with the
 * sector map so that a shared extent counts once. Removed folders are released through the
 * disposal service, whose thread holds back sector notices and sends one at the end; Close waits
 * for those disposals first.
 */
#include "core/nerit_iso_control.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/byte_reader.h"
#include "core/directory_record.h"
#include "core/disposal_service.h"
#include "core/image_containers.h"
#include "core/iso9660.h"
#include "core/nerit_iso_node_tree.h"
#include "core/record_date.h"
#include "core/record_text.h"
#include "platform/utc_clock.h"

namespace nerit {

namespace {

// Damaged entries described one by one; beyond this they are only counted.
constexpr std::size_t kMaxDiagnostics = 100;

// The document whose sector-total notices this thread holds back while it disposes of a folder,
// and whether one is due when it is done.
thread_local const NeritISOControl* heldSectorNotices = nullptr;
// Thread-local, so only the thread releasing a folder of this document defers its notices; other
// threads and other documents announce as usual.
thread_local bool sectorNoticeDue = false;

}  // namespace

// The map's capacity, fixed here, is the bound AddSectors checks every new total against.
NeritISOControl::NeritISOControl() : sectorMap_(iso::kMaxImageSectors) {
    Reset();
}

NeritISOControl::~NeritISOControl() {
    Close();
}

void NeritISOControl::Reset() {
    root_.reset();
    source_.reset();
    SetModified(false);
    fileName_.clear();
    volumeName_.clear();
    logicalSize_ = 0;
    reader_.Attach(nullptr, 0);
    joliet_ = false;
    rockRidge_ = false;
    suspSkip_ = 0;
    relocatedHidden_ = 0;
    // An empty document still counts the system area; New adds the four descriptor sectors on top.
    usedSectors_ = iso::kSystemAreaSectors;
    sectorMap_.Clear();
    descriptors_ = {};
    boot_ = {};
    systemArea_ = {};
    bootFileName_.clear();
    bootFileSize_ = 0;
    loadGuard_.Reset();
    byteOrderNotes_.Clear();
    diagnostics_.clear();
    damagedEntries_ = 0;
    listedDamage_ = 0;
    leftOut_.clear();
    leftOutCount_ = 0;
    openedFootprint_.clear();
}

ResultCode NeritISOControl::Close() {
    const DocumentObservers::Reset reset(observers_);
    // Each disposal task captures this document, so all must end before its tree, map and
    // observers are reset.
    WaitForDisposals();
    root_.reset();
    Reset();
    return ResultCode::kSuccess;
}

ResultCode NeritISOControl::New() {
    const DocumentObservers::Reset reset(observers_);
    Close();
    joliet_ = true;
    sectorMap_.Reset();
    // The system area is taken in the map before anything else is placed.
    sectorMap_.AllocateAt(0, iso::kSystemAreaSectors, false);
    // The system area and the four descriptor sectors a saved image begins with.
    usedSectors_ = iso::kSystemAreaSectors + 4;
    const CalendarTime now = UtcCalendar(UtcNowSeconds());
    char name[32];
    // The name is the UTC time as year, month, day, an underscore, hour and minute, each part but
    // the year padded to two digits.
    std::snprintf(name, sizeof name, "%d%02d%02d_%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute);
    volumeName_ = name;
    root_ = std::make_unique<NeritISONodeTree>(*this, nullptr, volumeName_);
    // The root of a new image carries its creation time, as new folders carry theirs.
    root_->SetDate(DateFromFileTime(UtcNowSeconds()));
    SetModified(false);
    return ResultCode::kSuccess;
}

ResultCode NeritISOControl::Open(const std::string& fileName) {
    std::unique_ptr<SectorMappedFile> container = NewContainerForName(fileName);
    // The container's own Open decides whether the file is an image; on failure the document is
    // closed and kNotImageFile returned.
    if (!container->Open(fileName, "rb")) {
        Close();
        return ResultCode::kNotImageFile;
    }
    return Open(std::move(container), fileName);
}

// Observers hear of the new tree once, at the end, not of each node as it loads.
ResultCode NeritISOControl::Open(std::unique_ptr<SectorSource> source,
                                 const std::string& fileName) {
    const DocumentObservers::Reset reset(observers_);
    Close();
    sectorMap_.Reset();
    // The map is emptied and the system area taken in it before any loaded extent is placed.
    sectorMap_.AllocateAt(0, iso::kSystemAreaSectors, false);
    const ResultCode result = OpenImage(std::move(source), fileName);
    // A partial load is dropped whole: Close discards whatever tree and source OpenImage left.
    if (!Succeeded(result)) {
        Close();
        return result;
    }
    // Recorded after the whole load, boot data included, so the footprint covers all the tree and
    // catalog reached.
    RecordFootprint();
    SetModified(false);
    return ResultCode::kSuccess;
}

// Extents in use that touch are kept as one run: an image's files mostly lie end to end.
void NeritISOControl::RecordFootprint() {
    openedFootprint_.clear();
    sectorMap_.ForEachExtent([this](const SectorExtent& extent) {
        if (!extent.inUse) {
            return;
        }
        // Only an extent starting exactly where the last run ends joins it: {20,5} then {25,3}
        // become {20,8}, while a following {30,2} starts a new run.
        if (!openedFootprint_.empty() &&
            openedFootprint_.back().start + openedFootprint_.back().count == extent.start) {
            openedFootprint_.back().count += extent.count;
        } else {
            openedFootprint_.push_back({extent.start, extent.count});
        }
    });
}

ResultCode NeritISOControl::SetVolumeName(std::string_view name) {
    if (!HasImage()) {
        return ResultCode::kNoImage;
    }
    const ResultCode renamed = root_->Rename(name);
    if (Succeeded(renamed)) {
        // volumeName_ follows the name the root stored, so the two stay the same.
        volumeName_ = root_->Name();
    }
    return renamed;
}

ResultCode NeritISOControl::OpenImage(std::unique_ptr<SectorSource> source,
                                      const std::string& fileName) {
    if (!source) {
        return ResultCode::kNotImageFile;
    }
    // Source, size and name are kept before any check, so a failed open still leaves them for
    // Close to clear.
    source_ = std::move(source);
    logicalSize_ = source_->LogicalSize();
    reader_.Attach(source_.get(), logicalSize_);
    fileName_ = fileName;
    // An image no larger than the system area has no room for any descriptor.
    if (logicalSize_ <= iso::kSystemAreaBytes) {
        return ResultCode::kImageTooSmall;
    }
    if (const ResultCode scanned = ScanVolumeDescriptors(*source_, logicalSize_, descriptors_);
        !Succeeded(scanned)) {
        return scanned;
    }
    ReadSystemArea();
    // The count is the terminator's index less the first descriptor sector: a primary and a
    // supplementary before the terminator add two.
    if (const ResultCode counted =
            AddSectors(std::int64_t{descriptors_.terminatorIndex} - iso::kFirstDescriptorSector);
        !Succeeded(counted)) {
        return counted;
    }
    std::vector<std::uint8_t> descriptor;
    if (const ResultCode chosen = ChooseVolume(descriptor); !Succeeded(chosen)) {
        return chosen;
    }
    // The descriptors are taken in the map only after a volume was chosen, from the first
    // descriptor sector through the terminator.
    sectorMap_.AllocateAt(iso::kFirstDescriptorSector,
                          descriptors_.terminatorIndex - iso::kFirstDescriptorSector + 1, false);
    std::vector<std::uint8_t> primary;
    rockRidge_ = DetectRockRidge(primary);
    // The volume name comes from the chosen descriptor, Joliet or primary, but with Rock Ridge the
    // tree is loaded from the primary descriptor's root.
    if (const ResultCode loaded = LoadRoot(descriptor, rockRidge_ ? primary : descriptor);
        !Succeeded(loaded)) {
        return loaded;
    }
    // Byte-order mismatches are appended after the damage lines that the load wrote.
    for (std::string& line : byteOrderNotes_.Lines()) {
        diagnostics_.push_back(std::move(line));
    }
    // Only a boot record at iso::kBootRecordSector is followed; whatever the catalog read gives,
    // the open still succeeds.
    if (descriptors_.bootRecordIndex == iso::kBootRecordSector) {
        ReadBootCatalog();  // a damaged catalog leaves the image without boot data
    }
    return ResultCode::kSuccess;
}

void NeritISOControl::ReadSystemArea() {
    std::vector<std::uint8_t> bytes(iso::kSystemAreaBytes);
    // A container that cannot give the system area leaves systemArea_ as Reset left it.
    if (source_->ReadSystemArea(bytes)) {
        systemArea_.kind = ClassifySystemArea(bytes);
        systemArea_.bytes = std::move(bytes);
    }
}

ResultCode NeritISOControl::ChooseVolume(std::vector<std::uint8_t>& descriptor) {
    // Joliet is chosen only when the supplementary descriptor reads and is Joliet; a non-Joliet
    // one falls back to the primary, while a read error ends the open.
    joliet_ = false;
    if (descriptors_.supplementaryIndex != 0) {
        if (const ResultCode read = reader_.Read(descriptors_.supplementaryIndex, 1, descriptor);
            !Succeeded(read)) {
            return read;
        }
        if (IsJolietDescriptor(descriptor)) {
            joliet_ = true;
            return ResultCode::kSuccess;
        }
    }
    return reader_.Read(descriptors_.primaryIndex, 1, descriptor);
}

std::optional<std::vector<std::uint8_t>> NeritISOControl::ReadContinuation(std::uint32_t lba,
                                                                           std::uint32_t offset,
                                                                           std::uint32_t length) {
    // With offset 2000 and length 200, end is 2200: the sectors covering 2200 bytes are read from
    // lba and bytes 2000 to 2200 returned; 64-bit sums keep offset plus length from wrapping.
    const std::uint64_t end = std::uint64_t{offset} + length;
    if (end > susp::kMaxContinuationBytes + iso::kSectorSize ||
        std::uint64_t{lba} * iso::kSectorSize + end > logicalSize_) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> sectors;
    if (!Succeeded(
            reader_.Read(lba, iso::SectorsForBytes(static_cast<std::uint32_t>(end)), sectors))) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(sectors.begin() + offset,
                                     sectors.begin() + static_cast<std::ptrdiff_t>(end));
}

bool NeritISOControl::DetectRockRidge(std::vector<std::uint8_t>& primary) {
    if (!Succeeded(reader_.Read(descriptors_.primaryIndex, 1, primary))) {
        return false;
    }
    const auto root =
        DecodeDirectoryRecord(ByteReader(primary).Bytes(iso::kVdRootRecord, iso::kSectorSize));
    std::vector<std::uint8_t> first;
    if (!root || root->dataLength == 0 ||
        !Succeeded(reader_.Read(root->extent + root->extAttrLength, 1, first))) {
        return false;
    }
    const auto self = DecodeDirectoryRecord(first);
    if (!self) {
        return false;
    }
    const auto systemUse = SystemUseArea(*self, first);
    const auto skip = SuspSkipFromRoot(systemUse);
    if (!skip) {
        return false;
    }
    // The skip is kept for every later record's decoding, whether or not the ER then names Rock
    // Ridge.
    suspSkip_ = *skip;
    return DecodeRockRidge(systemUse, *skip, continuations_).declaresRockRidge;
}

std::optional<RockRidgeEntry> NeritISOControl::RockRidgeOf(const DirectoryRecord& record,
                                                           std::span<const std::uint8_t> bytes) {
    // Decoded in place: a large tree asks this of every record.
    std::optional<RockRidgeEntry> entry;
    // Without Rock Ridge the result is empty; with it an entry is always returned, filled with
    // what the decoding found.
    if (rockRidge_) {
        DecodeRockRidge(SystemUseArea(record, bytes), suspSkip_, continuations_, entry.emplace());
    }
    return entry;
}

ResultCode NeritISOControl::LoadRoot(const std::vector<std::uint8_t>& named,
                                     const std::vector<std::uint8_t>& tree) {
    volumeName_ =
        RecordText(ByteReader(named).Bytes(iso::kVdVolumeId, iso::kVdVolumeIdLength), joliet_);
    root_ = std::make_unique<NeritISONodeTree>(*this, nullptr, volumeName_);
    loadGuard_.Reset();
    // The root record may claim more than its 34 bytes; the rest of the descriptor bounds it.
    const ResultCode result =
        root_->LoadRecord(ByteReader(tree).Bytes(iso::kVdRootRecord, iso::kSectorSize));
    root_->SetName(volumeName_);
    return result;
}

ResultCode NeritISOControl::ReadSectors(std::uint32_t lba, std::uint32_t count,
                                        std::vector<std::uint8_t>& buffer) {
    if (!HasImage()) {
        return ResultCode::kNoImage;
    }
    // A document made by New has a root but no source, so its sector reads report kCannotOpenFile.
    if (!source_) {
        return ResultCode::kCannotOpenFile;
    }
    return reader_.Read(lba, count, buffer);
}

ResultCode NeritISOControl::AddSectors(std::int64_t sectors) {
    // A failed compare_exchange_weak reloads current with the value another thread stored, and the
    // new total is checked again from it; taking 150 off 100 gives -50 and kNoSpace, the total
    // unchanged.
    std::uint32_t current = usedSectors_.load();
    for (;;) {
        const std::int64_t next = std::int64_t{current} + sectors;
        if (next < 0 || next > std::int64_t{sectorMap_.Capacity()}) {
            return ResultCode::kNoSpace;
        }
        if (usedSectors_.compare_exchange_weak(current, static_cast<std::uint32_t>(next))) {
            if (!observers_.Quiet()) {
                AnnounceUsedSectors();
            }
            return ResultCode::kSuccess;
        }
    }
}

void NeritISOControl::AnnounceUsedSectors() {
    // On a thread releasing a folder of this document the notice is only marked due;
    // DisposeTellingOnce sends a single one afterwards.
    if (heldSectorNotices == this) {
        sectorNoticeDue = true;
        return;
    }
    // The total is read under the observers' lock, so the last notice given carries the last
    // total, whichever thread changed it.
    observers_.Tell(
        [this](DocumentObserver& observer) { observer.UsedSectorsChanged(usedSectors_.load()); });
}

void NeritISOControl::SetModified(bool modified) {
    // The plain load skips the exchange when nothing changes; the exchange lets only one of
    // several racing callers see the change and notify.
    if (modified_.load() != modified && modified_.exchange(modified) != modified) {
        observers_.Tell(
            [modified](DocumentObserver& observer) { observer.ModifiedChanged(modified); });
    }
}

ResultCode NeritISOControl::AddBytes(std::uint32_t bytes, SizeChange direction) {
    // Adding and taking off round the same way, so a file added and later removed brings the total
    // back where it was.
    const std::int64_t sectors = iso::SectorsForBytes(bytes);
    return AddSectors(direction == SizeChange::kAdd ? sectors : -sectors);
}

bool NeritISOControl::IsUntitled() const {
    // A New document has no source, and an Open with an empty name has a source but no name; both
    // are untitled.
    return !source_ || fileName_.empty();
}

bool NeritISOControl::HasBoot() const {
    // Boot data from the image needs both the catalog's and the boot image's extents; a loaded
    // floppy file counts on its own.
    return (boot_.catalogExtent != nullptr && boot_.bootImageExtent != nullptr) ||
           !bootFileName_.empty();
}

SectorAllocation NeritISOControl::ReserveData(std::uint32_t lba, std::uint32_t sectors) {
    SectorAllocation taken = sectorMap_.AllocateAt(lba, sectors, false, true);
    if (!Succeeded(taken.result)) {
        return {ResultCode::kFailed, nullptr, false};
    }
    // A shared extent was counted when first taken, so only a fresh one adds to the total.
    if (!taken.shared) {
        if (const ResultCode counted = AddSectors(sectors); !Succeeded(counted)) {
            // When the total would pass capacity the extent is given back, keeping the map and the
            // total in step.
            sectorMap_.Release(taken.extent);
            return {counted, nullptr, false};
        }
    }
    return taken;
}

ResultCode NeritISOControl::ReleaseData(const SectorExtent* extent) {
    std::uint32_t counted = 0;
    const ResultCode released = sectorMap_.Release(extent, &counted);
    // Release reports the sectors that became free; an extent with owners left frees none and the
    // total stays.
    if (counted != 0) {
        AddSectors(-std::int64_t{counted});
    }
    return released;
}

void NeritISOControl::DisposeInBackground(std::unique_ptr<NeritISONodeObject> node) {
    {
        const std::lock_guard guard(disposalLock_);
        // Counted before the task is queued, so WaitForDisposals cannot miss a disposal that has
        // not yet started.
        ++pendingDisposals_;
    }
    // A shared_ptr lets the lambda be copied, which a unique_ptr capture would not allow.
    std::shared_ptr<NeritISONodeObject> disposed = std::move(node);
    DisposalService::Shared().Dispose([this, disposed]() mutable {
        DisposeTellingOnce(*disposed);
        // The node is destroyed before the count drops, so a waiter never sees zero while a node
        // still exists.
        disposed.reset();
        const std::lock_guard guard(disposalLock_);
        --pendingDisposals_;
        disposalDone_.notify_all();
    });
}

// A folder of 100,000 nodes would otherwise send as many notices across to the window.
void NeritISOControl::DisposeTellingOnce(NeritISONodeObject& node) {
    heldSectorNotices = this;
    sectorNoticeDue = false;
    node.Release();
    heldSectorNotices = nullptr;
    if (sectorNoticeDue) {
        AnnounceUsedSectors();
    }
}

void NeritISOControl::WaitForDisposals() {
    std::unique_lock guard(disposalLock_);
    // The predicate returns at once when nothing is pending and absorbs spurious wake-ups.
    disposalDone_.wait(guard, [this] { return pendingDisposals_ == 0; });
}

void NeritISOControl::NoteDamage(std::string description) {
    ++damagedEntries_;
    // With 150 damaged entries, 100 are described and UnlistedDamage reports 50.
    if (listedDamage_ < kMaxDiagnostics) {
        ++listedDamage_;
        diagnostics_.push_back(std::move(description));
    }
}

void NeritISOControl::NoteLeftOut(const std::string& path, std::string_view reason) {
    ++leftOutCount_;
    if (leftOut_.size() < kMaxDiagnostics) {
        // Only the first lines are kept, but leftOutCount_ counts every entry left out.
        leftOut_.push_back(path + ": " + std::string(reason));
    }
}

std::vector<std::string> NeritISOControl::TakeLeftOut(std::uint32_t& count) {
    // Count and lines are both cleared, so the next add keeps a tally of its own.
    count = std::exchange(leftOutCount_, 0);
    return std::exchange(leftOut_, {});
}

}  // namespace nerit
