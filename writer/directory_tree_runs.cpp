/*
 * Collects the sector runs that hold the directory trees of the primary and supplementary
 * hierarchies: every recorded path table copy and each directory's extent. DirectoryTreeRuns hands
 * each descriptor sector to a TreeRunCollector, which reads the descriptor, adds its table runs,
 * then walks the type L table and reads each directory's self record to size that directory's run.
 * Runs are clipped to the image's whole sectors, and unreadable or out-of-range parts are skipped
 * rather than failing the whole. Runs come in the order found and may overlap.
 */
#include "writer/directory_tree_runs.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "core/iso9660.h"

namespace nerit {

namespace {

// Directory numbers are 16 bits wide, so a real path table holds at most 65535 records of at
// most 8 + 255 bytes; a larger size field is damage.
constexpr std::uint32_t kMaxPathTableBytes = 65535U * (iso::kPtId + 255U + 1U);

class TreeRunCollector {
  public:
    explicit TreeRunCollector(NeritISOControl& document)
        : document_(document),
          imageSectors_(static_cast<std::uint32_t>(document.LogicalSize() / iso::kSectorSize)) {}

    void AddHierarchy(std::uint32_t descriptorSector);
    std::vector<SectorRun> Take() { return std::move(runs_); }

  private:
    void Add(std::uint32_t start, std::uint32_t count);
    void AddDirectories(const std::vector<std::uint8_t>& table, std::uint32_t size);

    NeritISOControl& document_;
    std::uint32_t imageSectors_;
    std::vector<SectorRun> runs_;
};

// A run starting past the last whole sector is dropped, and one reaching past it is cut: start 90,
// count 20 in a 100-sector image gives 10.
void TreeRunCollector::Add(std::uint32_t start, std::uint32_t count) {
    if (start < imageSectors_ && count != 0) {
        runs_.push_back({start, std::min(count, imageSectors_ - start)});
    }
}

void TreeRunCollector::AddHierarchy(std::uint32_t descriptorSector) {
    std::vector<std::uint8_t> descriptor;
    // A descriptor sector of 0, or one that fails to read, adds nothing.
    if (descriptorSector == 0 ||
        !Succeeded(document_.ReadSectors(descriptorSector, 1, descriptor))) {
        return;
    }
    const ByteReader fields(descriptor);
    // The clamp keeps a damaged size field from asking for an enormous read.
    const std::uint32_t size = std::min(fields.Read733(iso::kVdPathTableSize), kMaxPathTableBytes);
    const std::uint32_t sectors = iso::SectorsForBytes(size);
    for (const std::uint32_t table :
         {fields.Read731(iso::kVdPathTableL), fields.Read731(iso::kVdOptionalPathTableL),
          fields.Read732(iso::kVdPathTableM), fields.Read732(iso::kVdOptionalPathTableM)}) {
        // A location of 0 means that table copy is not recorded.
        if (table != 0) {
            Add(table, sectors);
        }
    }
    const std::uint32_t tableL = fields.Read731(iso::kVdPathTableL);
    std::vector<std::uint8_t> table;
    // Only the type L table is walked; the read is cut at the image's end, so AddDirectories
    // bounds records by both the size and what was read.
    if (sectors != 0 && tableL < imageSectors_ &&
        Succeeded(
            document_.ReadSectors(tableL, std::min(sectors, imageSectors_ - tableL), table))) {
        AddDirectories(table, size);
    }
}

// Each path record names a directory's first sector; its self record there gives its length.
void TreeRunCollector::AddDirectories(const std::vector<std::uint8_t>& table, std::uint32_t size) {
    const ByteReader records(
        std::span<const std::uint8_t>(table).first(std::min<std::size_t>(size, table.size())));
    std::vector<std::uint8_t> sector;
    for (std::size_t at = 0; records.Has(at, iso::kPtId);) {
        const std::uint8_t idLength = records.Read711(at + iso::kPtIdLength);
        // A zero identifier length cannot start a real record, so the walk stops there.
        if (idLength == 0) {
            break;
        }
        const std::uint32_t first = records.Read731(at + iso::kPtExtent);
        const std::uint8_t attributes = records.Read711(at + iso::kPtExtAttrLength);
        // The self record follows the extended attribute sectors; the sum is taken in 64 bits so a
        // first sector near 2^32 cannot wrap. With 1 attribute sector and a data length of 4096,
        // the run is 3 sectors.
        if (std::uint64_t{first} + attributes < imageSectors_ &&
            Succeeded(document_.ReadSectors(first + attributes, 1, sector))) {
            Add(first,
                attributes + iso::SectorsForBytes(ByteReader(sector).Read733(iso::kDrDataLength)));
        }
        // Records are padded to even length: an identifier of 5 bytes gives a record of 8 + 5 + 1
        // = 14.
        at += iso::kPtId + idLength + idLength % 2;
    }
}

}  // namespace

std::vector<SectorRun> DirectoryTreeRuns(NeritISOControl& document) {
    TreeRunCollector collector(document);
    collector.AddHierarchy(document.Descriptors().primaryIndex);
    collector.AddHierarchy(document.Descriptors().supplementaryIndex);
    return collector.Take();
}

}  // namespace nerit
