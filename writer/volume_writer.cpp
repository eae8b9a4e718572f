/*
 * Writes an image's volume in a fixed order: the directory tree through WriteToImage, each
 * hierarchy's path tables, the boot catalog, and the carried-over system area with its backup GPT,
 * all through one NeritOuputControl whose allocator places every extent. The volume size is the
 * later of the allocator's high water and the kept end, plus the sectors the backup GPT needs.
 * Only after a flush and the optional beforeDescriptors callback succeed is the descriptor set
 * built in memory and written, followed by a second flush and then the system area.
 */
#include "writer/volume_writer.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_mem_mgr.h"
#include "core/nerit_iso_node_tree.h"
#include "core/sector_mapped_file.h"
#include "core/system_area.h"
#include "platform/utc_clock.h"
#include "writer/boot_catalog_writer.h"
#include "writer/image_layout.h"
#include "writer/output_control.h"
#include "writer/path_table.h"
#include "writer/system_area_update.h"
#include "writer/volume_descriptor_builder.h"

namespace nerit {

namespace {

// Places and writes one path table; sector gets where it went.
ResultCode WritePathTable(NeritOuputControl& out, const std::vector<std::uint8_t>& table,
                          std::uint32_t& sector) {
    const SectorAllocation placed =
        out.Allocator().AllocateBytes(static_cast<std::uint32_t>(table.size()));
    if (!Succeeded(placed.result)) {
        return placed.result;
    }
    // sector is set before the write, so on a failed write the caller's layout already holds the
    // allocated start.
    sector = placed.extent->start;
    if (const ResultCode written =
            out.WriteAt(table, std::uint64_t{placed.extent->start} * iso::kSectorSize);
        !Succeeded(written)) {
        return written;
    }
    // Progress counts sectors, so it advances by the extent's count rather than the table's byte
    // size.
    out.AddProgress(placed.extent->count);
    return ResultCode::kSuccess;
}

// The type L and type M path tables of one hierarchy.
ResultCode WritePathTables(NeritOuputControl& out, const PathTableLevels& levels,
                           DescriptorLayout& layout) {
    const std::vector<std::uint8_t> little = BuildPathTable(levels, PathTableType::kL);
    // Type L and type M tables list the same directories and differ only in byte order, so one
    // size serves both.
    layout.pathTableBytes = static_cast<std::uint32_t>(little.size());
    const ResultCode result = WritePathTable(out, little, layout.pathTableL);
    // The M table is built and written only when the L table succeeded; the first failure is
    // returned.
    return Succeeded(result)
               ? WritePathTable(out, BuildPathTable(levels, PathTableType::kM), layout.pathTableM)
               : result;
}

// The source's system area, carried over for a volume of volumeSectors; the backup GPT it may
// need is written at once, the area itself goes with the descriptors.
ResultCode CarrySystemArea(NeritOuputControl& out, std::uint32_t volumeSectors,
                           std::vector<std::uint8_t>& area) {
    const NeritISOControl& document = out.Document();
    const SystemArea& source = document.SourceSystemArea();
    const BootData& boot = document.Boot();
    SystemAreaPlaces places;
    places.oldBlocks = ImageBlocksOf(source.bytes, document.LogicalSize() / mbr::kBlockBytes);
    // The new volume's size in blocks: if kBlocksPerSector is 4, 1000 sectors give 4000 blocks.
    places.newBlocks = std::uint64_t{volumeSectors} * mbr::kBlocksPerSector;
    // Lets the update find where a source sector was moved to; a sector that did not move gives
    // nullopt.
    places.moved = [&out](std::uint32_t sector) -> std::optional<std::uint32_t> {
        const auto moved = out.MovedTo(sector);
        return moved ? std::optional(moved->to) : std::nullopt;
    };
    // With a boot catalog but no boot file name, the first catalog entry's load RBA is passed as
    // the boot image's place.
    if (boot.catalog && document.BootFileName().empty()) {
        places.bootImage = boot.catalog->entries.front().loadRba;
    }
    UpdatedSystemArea updated = UpdateSystemArea(source.bytes, places);
    for (std::string& note : updated.notes) {
        out.AddNote(std::move(note));
    }
    area = std::move(updated.bytes);
    // The backup goes out now at its block's byte offset; the area itself is handed back to be
    // written after the descriptors.
    return updated.backup.empty()
               ? ResultCode::kSuccess
               : out.WriteAt(updated.backup, updated.backupBlock * mbr::kBlockBytes);
}

// Blocks at the volume's end that the carried system area needs: its backup GPT.
std::uint32_t SystemAreaTailSectors(const NeritISOControl& document) {
    const SystemArea& source = document.SourceSystemArea();
    if (source.kind == SystemAreaKind::kNone) {
        return 0;
    }
    // Rounds the backup's blocks up to whole sectors: with 4 blocks per sector, 33 blocks take 9
    // sectors.
    return (BackupGptBlocks(source.bytes) + mbr::kBlocksPerSector - 1) / mbr::kBlocksPerSector;
}

}  // namespace

ResultCode WriteVolume(NeritOuputControl& out, std::uint32_t& volumeSectors,
                       const std::function<ResultCode()>& beforeDescriptors) {
    NeritISOControl& document = out.Document();
    const bool joliet = document.Joliet();
    RootRecords root;
    // The tree goes first; it fills root with the root records each descriptor points at.
    if (const ResultCode walked = WriteToImage(*document.Root(), out, root); !Succeeded(walked)) {
        return walked;
    }
    out.ReportNode(nullptr);
    // The zero fields are filled later: path table places and size by WritePathTables, the volume
    // space size once volumeSectors is known.
    DescriptorLayout primary{0, 0, 0, 0, root.primary};
    DescriptorLayout jolietLayout{0, 0, 0, 0, root.joliet};
    ResultCode result = WritePathTables(out, out.PrimaryLevels(), primary);
    if (Succeeded(result) && joliet) {
        result = WritePathTables(out, out.JolietLevels(), jolietLayout);
    }
    // Stays all zero unless WriteBootCatalog fills it; it becomes the sector after the primary
    // descriptor.
    std::array<std::uint8_t, iso::kSectorSize> bootRecord{};
    if (Succeeded(result) && document.HasBootRecord()) {
        result = WriteBootCatalog(out, bootRecord);
    }
    // Set even when an earlier step failed; the tail sectors are reserved past everything placed
    // or kept.
    volumeSectors =
        std::max(out.Allocator().HighWater(), out.KeptEnd()) + SystemAreaTailSectors(document);
    std::vector<std::uint8_t> area;
    if (Succeeded(result) && document.SourceSystemArea().kind != SystemAreaKind::kNone) {
        result = CarrySystemArea(out, volumeSectors, area);
    }
    if (Succeeded(result)) {
        result = out.Flush();
    }
    if (Succeeded(result) && beforeDescriptors) {
        result = beforeDescriptors();
    }
    if (!Succeeded(result)) {
        return result;
    }
    primary.volumeSpaceSize = jolietLayout.volumeSpaceSize = volumeSectors;
    const std::string now = DescriptorTimeText(UtcNowSeconds());
    std::vector<std::uint8_t> set;
    // Each call grows set by one zeroed sector and returns a view of it; the resize invalidates
    // earlier views, so each sector is filled before the next append.
    const auto append = [&set]() {
        set.resize(set.size() + iso::kSectorSize, 0);
        return std::span(set).last(iso::kSectorSize);
    };
    std::span<std::uint8_t> sector = append();
    FillPrimaryDescriptor(sector, document.VolumeName(), now);
    FillLayoutFields(sector, primary);
    if (document.HasBootRecord()) {
        std::copy(bootRecord.begin(), bootRecord.end(), append().begin());
    }
    if (joliet) {
        sector = append();
        FillJolietDescriptor(sector, document.VolumeName(), now);
        FillLayoutFields(sector, jolietLayout);
    }
    FillTerminator(append());
    ResultCode written =
        out.WriteAt(set, std::uint64_t{iso::kFirstDescriptorSector} * iso::kSectorSize);
    if (Succeeded(written)) {
        written = out.Flush();
    }
    // A system area the output rejects is only noted; the result stays that of the descriptor
    // write.
    if (Succeeded(written) && !area.empty() && !out.Output().WriteSystemArea(area)) {
        out.AddNote(
            "System area: not written, as the saved image's raw sectors cannot take it as it is");
    }
    return written;
}

}  // namespace nerit
