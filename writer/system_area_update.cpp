/*
 * Rewrites a copy of the source's system area for the saved image. UpdateSystemArea hands the area
 * to an Updater, which leaves data of an unknown kind untouched. Otherwise it updates the MBR
 * partitions, then the boot code's boot image address, then the GPT's entries and both headers,
 * and adds a note for each part it leaves as it was. A partition follows its data when its start
 * block maps through places.moved, or grows with the image when it starts no later than the first
 * descriptor and ends near the old end. The free functions read the same GPT layout, so a caller
 * can size the new image and learn which sectors to keep before the update.
 */
#include "writer/system_area_update.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/crc32.h"
#include "core/iso9660.h"
#include "core/system_area.h"

namespace nerit {

namespace {

// Every note in result_.notes begins with this text, then says what was kept and why.
constexpr std::string_view kNotePrefix = "System area: ";
// A partition over the whole image starts at its first block, after the MBR (protective
// entries) or at the first descriptor (xorriso's -partition_offset 16)...
constexpr std::uint64_t kWholeImageMaxStart =
    std::uint64_t{iso::kFirstDescriptorSector} * mbr::kBlocksPerSector;
// ...and ends by the image's end, give or take the backup GPT and padding to a boundary.
constexpr std::uint64_t kWholeImageEndSlack = 64;

// A run of 512-byte blocks. blocks is a count, so the last block is start + blocks - 1.
struct Range {
    std::uint64_t start = 0;
    std::uint64_t blocks = 0;
};

// The header and entry array of a GPT in the system area, when both are sound.
struct GptLayout {
    std::uint32_t headerSize = 0;
    std::uint64_t entriesLba = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;

    // Computed in 64 bits, since the product of two 32-bit fields can exceed 32 bits.
    std::uint64_t EntryBytes() const { return std::uint64_t{entryCount} * entrySize; }
    // Rounded up to whole blocks: 128 entries of 128 bytes make 16384 bytes, which is 32 blocks,
    // while 3 entries of 128 bytes make 384 bytes, which is still 1 block.
    std::uint32_t EntryBlocks() const {
        return static_cast<std::uint32_t>((EntryBytes() + mbr::kBlockBytes - 1) / mbr::kBlockBytes);
    }
};

// Accepts the GPT header after the MBR only when its sizes are plausible and its whole entry array
// lies inside area. Because of this check, UpdateGpt and PartitionStartSectors can index the
// entries without bounds checks of their own.
std::optional<GptLayout> ReadGpt(std::span<const std::uint8_t> area) {
    const ByteReader reader(area);
    if (!reader.Matches(mbr::kGptHeader, mbr::kGptSignature)) {
        return std::nullopt;
    }
    const GptLayout gpt{reader.Read731(mbr::kGptHeader + gpt::kHeaderSize),
                        reader.ReadLe64(mbr::kGptHeader + gpt::kEntriesLba),
                        reader.Read731(mbr::kGptHeader + gpt::kEntryCount),
                        reader.Read731(mbr::kGptHeader + gpt::kEntrySize)};
    // A header of at most one block lets SealHeader take its first headerSize bytes from a
    // one-block span. entriesLba of at least 2 keeps the entry array past the MBR and header
    // blocks.
    const bool sound = gpt.headerSize >= gpt::kMinHeaderSize &&
                       gpt.headerSize <= mbr::kBlockBytes && gpt.entrySize >= gpt::kMinEntrySize &&
                       gpt.entrySize % 8 == 0 && gpt.entriesLba >= 2 &&
                       gpt.entriesLba * mbr::kBlockBytes + gpt.EntryBytes() <= area.size();
    return sound ? std::optional(gpt) : std::nullopt;
}

// Works on a copy of the area held in result_, which Run moves out at the end, so each Updater
// serves a single Run.
class Updater {
  public:
    Updater(std::span<const std::uint8_t> area, const SystemAreaPlaces& places)
        : places_(places), tail_(BackupGptBlocks(area)) {
        result_.bytes.assign(area.begin(), area.end());
    }

    UpdatedSystemArea Run() {
        // Nothing is parsed when ClassifySystemArea calls the area unknown data; the copy is
        // returned unchanged.
        if (ClassifySystemArea(result_.bytes) == SystemAreaKind::kData) {
            Note("data of an unknown kind was kept as it was");
            return std::move(result_);
        }
        UpdateMbr();
        UpdateBootCodeAddress();
        // Only a GPT that passes ReadGpt's checks is rewritten; a signature that fails them is
        // just reported.
        if (const auto gpt = ReadGpt(result_.bytes)) {
            UpdateGpt(*gpt);
        } else if (ByteReader(result_.bytes).Matches(mbr::kGptHeader, mbr::kGptSignature)) {
            Note("a GPT whose entries lie outside the system area was kept as it was");
        }
        if (ByteReader(result_.bytes).Matches(mbr::kApmEntry, mbr::kApmSignature)) {
            Note("the Apple partition map was kept as it was");
        }
        return std::move(result_);
    }

  private:
    void Note(const std::string& text) { result_.notes.push_back(std::string(kNotePrefix) + text); }

    // Maps a 512-byte block through places_.moved, which works in 2048-byte sectors, four blocks
    // to a sector. Example: block 400 is sector 100, and if sector 100 moved to 250 the result is
    // block 1000. A block off a sector boundary, or a sector beyond 32 bits, has no mapping.
    std::optional<std::uint64_t> MovedBlock(std::uint64_t block) const {
        if (block % mbr::kBlocksPerSector != 0 ||
            block / mbr::kBlocksPerSector > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
        const auto moved = places_.moved(static_cast<std::uint32_t>(block / mbr::kBlocksPerSector));
        return moved ? std::optional(std::uint64_t{*moved} * mbr::kBlocksPerSector) : std::nullopt;
    }

    // The partition's new range: a file's data, moved with it, or the whole image, which keeps
    // its distance to the image's end. None for anything else.
    std::optional<Range> Relocate(Range old) const {
        // A start that moved with a file's data keeps its length, so the partition still covers
        // that file.
        if (const auto moved = MovedBlock(old.start)) {
            return Range{*moved, old.blocks};
        }
        // Otherwise it may span the whole image. Example: with oldBlocks 1000, a partition at
        // block 64 with 896 blocks ends at 960, 40 blocks short of the end, which is accepted when
        // tail_ + 64 is at least 40.
        const std::uint64_t end = old.start + old.blocks;
        if (old.start > kWholeImageMaxStart || end > places_.oldBlocks ||
            places_.oldBlocks - end > tail_ + kWholeImageEndSlack) {
            return std::nullopt;
        }
        // The distance to the end is kept: with newBlocks 1400, the partition above now ends at
        // 1400 - 40 = 1360, so its length becomes 1296.
        const std::uint64_t newEnd = places_.newBlocks - (places_.oldBlocks - end);
        // A new image too short to leave the partition any blocks would wrap the unsigned length,
        // so the partition is refused instead.
        if (newEnd <= old.start) {
            return std::nullopt;
        }
        return Range{old.start, newEnd - old.start};
    }

    void UpdateMbr() {
        const auto partitions = ReadMbrPartitions(result_.bytes);
        for (std::size_t index = 0; index < partitions.size(); ++index) {
            const MbrPartition& partition = partitions[index];
            if (partition.Empty()) {
                continue;
            }
            const auto range = Relocate({partition.start, partition.blocks});
            // MBR start and length fields hold 32 bits, so a range that needs more is reported and
            // left alone rather than truncated.
            if (!range || range->blocks > std::numeric_limits<std::uint32_t>::max() ||
                range->start > std::numeric_limits<std::uint32_t>::max()) {
                Note("MBR partition " + std::to_string(index + 1) + " (type " +
                     std::to_string(partition.type) + ", blocks " +
                     std::to_string(partition.start) + "+" + std::to_string(partition.blocks) +
                     ") was kept as it was: it describes neither the image nor a file of it");
                continue;
            }
            // Each table entry is kPartitionEntryLength bytes long, so entry index starts that
            // many bytes times index into the table.
            WriteMbrEntry(mbr::kPartitionTable + index * mbr::kPartitionEntryLength, partition,
                          *range);
        }
    }

    // The CHS fields follow only where they held the isohybrid geometry's address.
    static std::array<std::uint8_t, mbr::kChsLength> Chs(std::uint64_t block) {
        // Encodes a block as CHS in the hybrid geometry. The cylinder is block / (heads *
        // sectors), the head is the track within that cylinder, and the sector is the 1-based
        // place within the track. Beyond cylinder 1023 the address saturates to cylinder 1023 with
        // the last head and the last sector. Bits 8 and 9 of the cylinder go into bits 6 and 7 of
        // the sector byte, and its low eight bits go into the third byte.
        const std::uint64_t perCylinder = mbr::kHybridHeads * mbr::kHybridSectorsPerTrack;
        const std::uint64_t cylinder = std::min<std::uint64_t>(block / perCylinder, 1023);
        const std::uint64_t head = cylinder == 1023 && block / perCylinder > 1023
                                       ? mbr::kHybridHeads - 1
                                       : block / mbr::kHybridSectorsPerTrack % mbr::kHybridHeads;
        const std::uint64_t sector = cylinder == 1023 && block / perCylinder > 1023
                                         ? mbr::kHybridSectorsPerTrack
                                         : block % mbr::kHybridSectorsPerTrack + 1;
        return {static_cast<std::uint8_t>(head),
                static_cast<std::uint8_t>(sector | ((cylinder >> 2U) & 0xC0U)),
                static_cast<std::uint8_t>(cylinder & 0xFFU)};
    }

    // Rewrites the CHS bytes at at only when they equal the old block's encoding; any other CHS
    // value stays as it was.
    void MoveChs(std::size_t at, std::uint64_t oldBlock, std::uint64_t newBlock) {
        const std::array<std::uint8_t, mbr::kChsLength> old = Chs(oldBlock);
        if (std::equal(old.begin(), old.end(),
                       result_.bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
            const std::array<std::uint8_t, mbr::kChsLength> now = Chs(newBlock);
            std::copy(now.begin(), now.end(),
                      result_.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    void WriteMbrEntry(std::size_t entry, const MbrPartition& old, Range range) {
        MoveChs(entry + mbr::kEntryChsStart, old.start, range.start);
        // The end CHS names the last block, start + blocks - 1, which an empty range does not
        // have, so it moves only when both ranges have blocks.
        if (old.blocks > 0 && range.blocks > 0) {
            MoveChs(entry + mbr::kEntryChsEnd, old.start + old.blocks - 1,
                    range.start + range.blocks - 1);
        }
        ByteWriter writer(result_.bytes);
        writer.Write731(entry + mbr::kEntryStart, static_cast<std::uint32_t>(range.start));
        writer.Write731(entry + mbr::kEntryBlocks, static_cast<std::uint32_t>(range.blocks));
    }

    // isohybrid's MBR holds the boot image's block address, GRUB's that address plus 4.
    void UpdateBootCodeAddress() {
        // Nothing changes without an El Torito image, or when its sector has no new place.
        if (!places_.bootImage) {
            return;
        }
        const auto moved = MovedBlock(std::uint64_t{*places_.bootImage} * mbr::kBlocksPerSector);
        if (!moved) {
            return;
        }
        const std::uint64_t old = std::uint64_t{*places_.bootImage} * mbr::kBlocksPerSector;
        // The stored value counts 512-byte blocks. Example: an image at sector 30 is block 120, so
        // a stored 120 or 124 is recognized; if the image moved to sector 50, that value becomes
        // 200 or 204. Any other stored value is left as it was.
        const std::uint64_t stored = ByteReader(result_.bytes).ReadLe64(mbr::kBootImageAddress);
        for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{4}}) {
            if (stored == old + offset) {
                ByteWriter(result_.bytes).WriteLe64(mbr::kBootImageAddress, *moved + offset);
                return;
            }
        }
    }

    // Builds a readable name for a note from the entry's 16-bit name units. It stops at the first
    // zero unit or at the field's end, and turns units outside printable ASCII into '?'.
    static std::string EntryName(const ByteReader& entry) {
        std::string name;
        for (std::size_t at = gpt::kEntryName; at + 1 < gpt::kEntryName + gpt::kEntryNameLength;
             at += 2) {
            const std::uint16_t unit = entry.Read721(at);
            if (unit == 0) {
                break;
            }
            name += unit < 0x20 || unit > 0x7E ? '?' : static_cast<char>(unit);
        }
        return name;
    }

    // entries is a view into result_.bytes, so each entry's subspan is rewritten in place.
    void UpdateGptEntries(const GptLayout& gpt, std::span<std::uint8_t> entries) {
        for (std::uint32_t index = 0; index < gpt.entryCount; ++index) {
            const auto entry = entries.subspan(std::size_t{index} * gpt.entrySize, gpt.entrySize);
            const ByteReader reader(entry);
            const auto type = reader.Bytes(gpt::kEntryTypeGuid, gpt::kGuidLength);
            // An all-zero type GUID marks an unused entry, which is skipped without a note.
            if (std::all_of(type.begin(), type.end(), [](std::uint8_t b) { return b == 0; })) {
                continue;
            }
            const std::uint64_t first = reader.ReadLe64(gpt::kEntryFirstLba);
            const std::uint64_t last = reader.ReadLe64(gpt::kEntryLastLba);
            // GPT ranges are inclusive: first 64 and last 1023 give 960 blocks. A last block
            // before the first is refused, which also avoids an unsigned wrap.
            const auto range = last < first ? std::nullopt : Relocate({first, last - first + 1});
            if (!range) {
                Note("GPT partition " + std::to_string(index + 1) + " \"" + EntryName(reader) +
                     "\" (blocks " + std::to_string(first) + " to " + std::to_string(last) +
                     ") was kept as it was: it describes neither the image nor a file of it");
                continue;
            }
            ByteWriter writer(entry);
            writer.WriteLe64(gpt::kEntryFirstLba, range->start);
            writer.WriteLe64(gpt::kEntryLastLba, range->start + range->blocks - 1);
        }
    }

    // The CRC covers the first size bytes with its own field zeroed, so the field is cleared
    // before Crc32 reads it.
    static void SealHeader(std::span<std::uint8_t> header, std::uint32_t size) {
        ByteWriter writer(header);
        writer.Write731(gpt::kHeaderCrc, 0);
        writer.Write731(gpt::kHeaderCrc, Crc32(header.first(size)));
    }

    // Order matters here: the entries change first, then the entries CRC is computed over them,
    // and then the header CRC, which covers that entries CRC.
    void UpdateGpt(const GptLayout& gpt) {
        const std::span<std::uint8_t> area(result_.bytes);
        const auto entries = area.subspan(gpt.entriesLba * mbr::kBlockBytes,
                                          static_cast<std::size_t>(gpt.EntryBytes()));
        UpdateGptEntries(gpt, entries);
        // The backup header takes the new last block and its entries the blocks just before it.
        // Example: with newBlocks 1400 and 32 entry blocks, the header is at 1399, the entries at
        // 1367 to 1398, and the last usable block is 1366.
        const std::uint64_t backupHeader = places_.newBlocks - 1;
        const std::uint64_t backupEntries = backupHeader - gpt.EntryBlocks();
        const auto header = area.subspan(mbr::kGptHeader, mbr::kBlockBytes);
        ByteWriter writer(header);
        writer.WriteLe64(gpt::kAlternateLba, backupHeader);
        writer.WriteLe64(gpt::kLastUsableLba, backupEntries - 1);
        writer.Write731(gpt::kEntriesCrc, Crc32(entries));
        SealHeader(header, gpt.headerSize);

        std::vector<std::uint8_t>& backup = result_.backup;
        // Entry blocks plus one header block, zero-filled so that any padding after the entries is
        // zero.
        backup.assign(std::size_t{gpt.EntryBlocks() + 1U} * mbr::kBlockBytes, 0);
        std::copy(entries.begin(), entries.end(), backup.begin());
        // The backup header starts as a copy of the sealed primary, swaps its own and alternate
        // LBAs, points at the backup entries and is sealed again.
        const auto copy = std::span(backup).last(mbr::kBlockBytes);
        std::copy(header.begin(), header.end(), copy.begin());
        ByteWriter copyWriter(copy);
        copyWriter.WriteLe64(gpt::kMyLba, backupHeader);
        copyWriter.WriteLe64(gpt::kAlternateLba, 1);
        copyWriter.WriteLe64(gpt::kEntriesLba, backupEntries);
        SealHeader(copy, gpt.headerSize);
        // The caller writes backup from this block on, where the backup header's entries LBA
        // points.
        result_.backupBlock = backupEntries;
    }

    const SystemAreaPlaces& places_;
    std::uint64_t tail_;
    UpdatedSystemArea result_;
};

}  // namespace

std::uint32_t BackupGptBlocks(std::span<const std::uint8_t> area) {
    const auto gpt = ReadGpt(area);
    // Entry blocks plus one for the header; 0 when ReadGpt refuses the area.
    return gpt ? gpt->EntryBlocks() + 1 : 0;
}

std::uint64_t ImageBlocksOf(std::span<const std::uint8_t> area, std::uint64_t fallback) {
    if (!ReadGpt(area)) {
        return fallback;
    }
    // The alternate LBA names the backup header, which is the image's last block, so the length is
    // one more than it. An alternate LBA of 0 falls back.
    const std::uint64_t alternate = ByteReader(area).ReadLe64(mbr::kGptHeader + gpt::kAlternateLba);
    return alternate == 0 ? fallback : alternate + 1;
}

std::vector<std::uint32_t> PartitionStartSectors(std::span<const std::uint8_t> area) {
    std::vector<std::uint64_t> blocks;
    if (ClassifySystemArea(area) == SystemAreaKind::kData) {
        return {};
    }
    for (const MbrPartition& partition : ReadMbrPartitions(area)) {
        blocks.push_back(partition.start);
    }
    // GPT entries are read without checking their type GUID; the filter below decides which starts
    // count.
    if (const auto gpt = ReadGpt(area)) {
        for (std::uint32_t index = 0; index < gpt->entryCount; ++index) {
            const std::size_t entry = gpt->entriesLba * mbr::kBlockBytes + index * gpt->entrySize;
            blocks.push_back(ByteReader(area).ReadLe64(entry + gpt::kEntryFirstLba));
        }
    }
    std::vector<std::uint32_t> sectors;
    for (const std::uint64_t block : blocks) {
        const std::uint64_t sector = block / mbr::kBlocksPerSector;
        // Only starts on a sector boundary and past the first descriptor sector count. Example:
        // block 400 gives sector 100, block 402 is dropped, and block 0 is dropped.
        if (block % mbr::kBlocksPerSector == 0 && sector > iso::kFirstDescriptorSector &&
            sector <= std::numeric_limits<std::uint32_t>::max()) {
            sectors.push_back(static_cast<std::uint32_t>(sector));
        }
    }
    return sectors;
}

UpdatedSystemArea UpdateSystemArea(std::span<const std::uint8_t> area,
                                   const SystemAreaPlaces& places) {
    // A fresh Updater for each call, since Run moves its result out.
    return Updater(area, places).Run();
}

}  // namespace nerit
