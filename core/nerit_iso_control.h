// The image document: one ISO 9660 image held in memory as a tree of nodes over a map of
// taken sectors, with the container file it was read from, its boot data and the running
// total of sectors the image will need. Every operation reports a result code; every change
// is announced to the document's observers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_order_notes.h"
#include "core/directory_load_guard.h"
#include "core/document_observers.h"
#include "core/el_torito_catalog.h"
#include "core/folder_ancestry.h"
#include "core/job.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/result_code.h"
#include "core/rock_ridge.h"
#include "core/sector_reader.h"
#include "core/sector_source.h"
#include "core/system_area.h"
#include "core/volume_descriptors.h"

namespace nerit {

class NeritISONodeObject;
class NeritISONodeTree;
struct DirectoryRecord;

// A run of sectors.
struct SectorRun {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
};

// A boot image named by a section entry of the catalog.
struct SectionImage {
    const SectorExtent* extent = nullptr;
    std::uint32_t lba = 0;
    std::uint32_t size = 0;
};

// The boot data found in the opened image, all still inside the source image. The extents
// of the floppy images serve what the window does with them; the whole catalog is kept as read,
// its sectors and every entry's image held for the writer, which keeps them all.
struct BootData {
    const SectorExtent* catalogExtent = nullptr;
    std::uint32_t catalogLba = 0;  // also where the whole catalog lies
    const SectorExtent* bootImageExtent = nullptr;
    std::uint32_t bootImageLba = 0;
    std::uint32_t bootImageSize = 0;
    std::vector<SectionImage> sections;
    // Every entry of the catalog, whatever its emulation; none when it cannot be decoded (a
    // bad checksum is let pass, as BIOSes and other readers do).
    std::optional<ElToritoCatalog> catalog;
    // The whole catalog's sectors, then each entry's image in the order of the entries (null
    // where its sectors could not be held: past the image's end, say).
    std::vector<const SectorExtent*> catalogHolds;
};

enum class SizeChange { kAdd, kTakeOff };

class NeritISOControl {
  public:
    NeritISOControl();
    ~NeritISOControl();
    NeritISOControl(const NeritISOControl&) = delete;
    NeritISOControl& operator=(const NeritISOControl&) = delete;

    bool HasImage() const { return root_ != nullptr; }
    // Discards the current image and starts an empty Joliet image named after the time.
    ResultCode New();
    // Discards the current image and loads the named image file, through the container that
    // its name picks.
    ResultCode Open(const std::string& fileName);
    // Discards the current image and loads one from source. A source without a file name
    // leaves the document untitled: it is saved as a new image.
    ResultCode Open(std::unique_ptr<SectorSource> source, const std::string& fileName);
    ResultCode Close();

    // Reads count whole sectors from lba of the opened image into buffer.
    ResultCode ReadSectors(std::uint32_t lba, std::uint32_t count,
                           std::vector<std::uint8_t>& buffer);
    // Changes the sector total in one indivisible step; kNoSpace (and no change) when the
    // result would pass the capacity or go below zero.
    ResultCode AddSectors(std::int64_t sectors);
    ResultCode AddBytes(std::uint32_t bytes, SizeChange direction);

    void SetModified(bool modified);
    bool Modified() const { return modified_; }
    bool IsUntitled() const;
    bool HasBoot() const;
    // Whether the opened image's catalog has any entry, floppy or not.
    bool HasCatalogEntries() const { return boot_.catalog.has_value(); }
    // Whether a saved image gets a boot record: a loaded floppy file, or the image's catalog.
    bool HasBootRecord() const { return !bootFileName_.empty() || HasCatalogEntries(); }

    // At open, when the boot record lies at sector 17: reserves and records the boot data.
    ResultCode ReadBootCatalog();
    // Gives back the sectors of the boot data found in the image and forgets it.
    ResultCode ReleaseBootExtents();
    // Takes a floppy image file (1.2, 1.44 or 2.88 MB) as the image's boot image.
    ResultCode LoadBootImage(const std::string& path);
    // Writes the current boot image (the loaded file, or the image's own) to a file.
    ResultCode SaveBootImage(const std::string& path);
    // Removes every boot image from the document.
    void ClearBootImage();

    // Hands a removed folder to the disposal service, where its sectors are given back and it
    // is destroyed while the window goes on.
    void DisposeInBackground(std::unique_ptr<NeritISONodeObject> node);
    // Waits until every folder handed over that way is gone.
    void WaitForDisposals();

    std::uint32_t UsedSectors() const { return usedSectors_.load(); }
    NeritISONodeTree* Root() const { return root_.get(); }
    NeritISOMemMgr& SectorMap() { return sectorMap_; }
    const NeritISOMemMgr& SectorMap() const { return sectorMap_; }
    const std::string& FileName() const { return fileName_; }
    SectorSource* Source() const { return source_.get(); }
    // Sectors read ahead are stale once the image file is written to.
    void ForgetReadAhead() { reader_.Forget(); }
    // Bytes of the image's logical stream, system area included; 0 without a source.
    std::uint64_t LogicalSize() const { return logicalSize_; }
    const std::string& VolumeName() const { return volumeName_; }
    // Names the volume, as renaming the root does.
    ResultCode SetVolumeName(std::string_view name);
    // The sector runs in use when the image was opened (its loaded tree and the data that tree
    // reached, removed entries' included): what an in-place save must not overwrite before its
    // new descriptors are in place.
    const std::vector<SectorRun>& OpenedFootprint() const { return openedFootprint_; }
    bool Joliet() const { return joliet_; }
    // The opened image's primary tree declares Rock Ridge: it was loaded, Joliet or not, with
    // the names and attributes Rock Ridge gives.
    bool RockRidge() const { return rockRidge_; }
    // The tree being read is the Joliet one: its identifiers are UCS-2.
    bool JolietNames() const { return joliet_ && !rockRidge_; }
    // Whether a save writes Rock Ridge for the whole tree (on unless turned off).
    bool WritesRockRidge() const { return writesRockRidge_; }
    void SetWritesRockRidge(bool on) { writesRockRidge_ = on; }
    // Relocated directories left out where they lie (they show where their child links are).
    void NoteRelocatedHidden() { ++relocatedHidden_; }
    std::uint32_t RelocatedHidden() const { return relocatedHidden_; }
    std::optional<RockRidgeEntry> RockRidgeOf(const DirectoryRecord& record,
                                              std::span<const std::uint8_t> bytes);
    const VolumeDescriptorSet& Descriptors() const { return descriptors_; }
    const BootData& Boot() const { return boot_; }
    // Sectors 0 to 15 of the opened image, as its container holds them.
    const SystemArea& SourceSystemArea() const { return systemArea_; }
    const std::string& BootFileName() const { return bootFileName_; }
    std::uint32_t BootFileSize() const { return bootFileSize_; }

    // Who is told of the document's changes; the nodes tell them through it too.
    DocumentObservers& Observers() { return observers_; }

    // Reserves [lba, lba + sectors) for data of the image, sharing an extent in use there,
    // and counts the sectors when they were not taken before.
    SectorAllocation ReserveData(std::uint32_t lba, std::uint32_t sectors);
    // Gives one owner of an extent back; sectors that ReserveData counted leave the total when
    // they become free.
    ResultCode ReleaseData(const SectorExtent* extent);

    // What loading the image found, one line each: damage (the first ones only: entries left
    // out, and files whose data the image does not hold whole), then the fields whose two byte
    // orders disagree, one line for each kind (ByteOrderNotes).
    const std::vector<std::string>& LoadDiagnostics() const { return diagnostics_; }
    std::uint32_t DamagedEntries() const { return damagedEntries_; }
    // The damaged entries beyond those the diagnostics describe.
    std::uint32_t UnlistedDamage() const { return damagedEntries_ - listedDamage_; }
    void NoteDamage(std::string description);
    DirectoryLoadGuard& LoadGuard() { return loadGuard_; }
    ByteOrderNotes& ByteOrderMismatches() { return byteOrderNotes_; }
    FolderAncestry& FoldersBeingAdded() { return foldersBeingAdded_; }
    // Whoever follows the add from disk under way: told of each entry as it is taken (kEntry,
    // a folder before what it holds) and asked between a folder's entries whether to stop.
    // None outside an add.
    const Job* AddJob() const { return addJob_; }
    void SetAddJob(const Job* job) { addJob_ = job; }
    // What adds from disk left out, "PATH: reason" a line (the first ones only), and how many,
    // since the last TakeLeftOut.
    void NoteLeftOut(const std::string& path, std::string_view reason);
    std::vector<std::string> TakeLeftOut(std::uint32_t& count);
    void TakeLeftOut() {
        std::uint32_t ignored = 0;
        TakeLeftOut(ignored);
    }

  private:
    void Reset();
    ResultCode OpenImage(std::unique_ptr<SectorSource> source, const std::string& fileName);
    ResultCode ChooseVolume(std::vector<std::uint8_t>& descriptor);
    // The volume's name from named, its tree from the root record of tree.
    ResultCode LoadRoot(const std::vector<std::uint8_t>& named,
                        const std::vector<std::uint8_t>& tree);
    // Whether the primary tree's root "." record carries SP and an ER naming Rock Ridge; primary
    // gets the primary descriptor either way.
    bool DetectRockRidge(std::vector<std::uint8_t>& primary);
    std::optional<std::vector<std::uint8_t>> ReadContinuation(std::uint32_t lba,
                                                              std::uint32_t offset,
                                                              std::uint32_t length);
    void ReadSystemArea();
    // Decodes the whole catalog at lba, as far as the image and the bound on its length allow,
    // and holds its sectors and its entries' images.
    void ReadWholeCatalog(std::uint32_t lba);
    // Bytes of an entry's image where its fields do not say: the file of the tree that starts
    // there, or the disk a hard disk emulation's partition table describes.
    std::uint64_t EntryImageBytes(const BootCatalogEntry& entry);
    // Gives back the floppy images' extents and forgets them, keeping the whole catalog.
    void ReleaseFloppyExtents();
    void RecordFootprint();
    void AnnounceUsedSectors();
    // Releases a removed folder on a disposal thread, telling the sector total once at the end
    // rather than for every node given back.
    void DisposeTellingOnce(NeritISONodeObject& node);

    DocumentObservers observers_;
    std::atomic<bool> modified_ = false;
    std::atomic<std::uint32_t> usedSectors_ = 0;
    std::unique_ptr<NeritISONodeTree> root_;
    NeritISOMemMgr sectorMap_;
    std::string fileName_;
    std::unique_ptr<SectorSource> source_;
    std::uint64_t logicalSize_ = 0;
    SectorReader reader_;
    std::string volumeName_;
    VolumeDescriptorSet descriptors_;
    bool joliet_ = false;
    bool writesRockRidge_ = true;
    bool rockRidge_ = false;
    std::uint8_t suspSkip_ = 0;
    // Made once: every record's Rock Ridge decoding is handed it.
    const ContinuationReader continuations_ = [this](std::uint32_t lba, std::uint32_t offset,
                                                     std::uint32_t length) {
        return ReadContinuation(lba, offset, length);
    };
    std::uint32_t relocatedHidden_ = 0;
    BootData boot_;
    SystemArea systemArea_;
    std::string bootFileName_;
    std::uint32_t bootFileSize_ = 0;
    DirectoryLoadGuard loadGuard_;
    ByteOrderNotes byteOrderNotes_;
    FolderAncestry foldersBeingAdded_;
    const Job* addJob_ = nullptr;
    std::mutex disposalLock_;
    std::condition_variable disposalDone_;
    std::uint32_t pendingDisposals_ = 0;
    std::vector<std::string> diagnostics_;
    std::vector<SectorRun> openedFootprint_;
    std::uint32_t damagedEntries_ = 0;
    std::uint32_t listedDamage_ = 0;
    std::vector<std::string> leftOut_;
    std::uint32_t leftOutCount_ = 0;
};

}  // namespace nerit
