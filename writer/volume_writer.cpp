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
#include "platform/utc_clock.h"
#include "writer/boot_catalog_writer.h"
#include "writer/image_layout.h"
#include "writer/output_control.h"
#include "writer/path_table.h"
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
    sector = placed.extent->start;
    if (const ResultCode written =
            out.WriteAt(table, std::uint64_t{placed.extent->start} * iso::kSectorSize);
        !Succeeded(written)) {
        return written;
    }
    out.AddProgress(placed.extent->count);
    return ResultCode::kSuccess;
}

// The type L and type M path tables of one hierarchy.
ResultCode WritePathTables(NeritOuputControl& out, const PathTableLevels& levels,
                           DescriptorLayout& layout) {
    const std::vector<std::uint8_t> little = BuildPathTable(levels, PathTableType::kL);
    layout.pathTableBytes = static_cast<std::uint32_t>(little.size());
    const ResultCode result = WritePathTable(out, little, layout.pathTableL);
    return Succeeded(result)
               ? WritePathTable(out, BuildPathTable(levels, PathTableType::kM), layout.pathTableM)
               : result;
}

}  // namespace

ResultCode WriteVolume(NeritOuputControl& out, std::uint32_t& volumeSectors,
                       const std::function<ResultCode()>& beforeDescriptors) {
    NeritISOControl& document = out.Document();
    const bool joliet = document.Joliet();
    RootRecords root;
    if (const ResultCode walked = WriteToImage(*document.Root(), out, root); !Succeeded(walked)) {
        return walked;
    }
    out.ReportNode(nullptr);
    DescriptorLayout primary{0, 0, 0, 0, root.primary};
    DescriptorLayout jolietLayout{0, 0, 0, 0, root.joliet};
    ResultCode result = WritePathTables(out, out.PrimaryLevels(), primary);
    if (Succeeded(result) && joliet) {
        result = WritePathTables(out, out.JolietLevels(), jolietLayout);
    }
    std::array<std::uint8_t, iso::kSectorSize> bootRecord{};
    if (Succeeded(result) && document.HasBoot()) {
        result = WriteBootCatalog(out, bootRecord);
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
    volumeSectors = std::max(out.Allocator().HighWater(), out.KeptEnd());
    primary.volumeSpaceSize = jolietLayout.volumeSpaceSize = volumeSectors;
    const std::string now = DescriptorTimeText(UtcNowSeconds());
    std::vector<std::uint8_t> set;
    const auto append = [&set]() {
        set.resize(set.size() + iso::kSectorSize, 0);
        return std::span(set).last(iso::kSectorSize);
    };
    std::span<std::uint8_t> sector = append();
    FillPrimaryDescriptor(sector, document.VolumeName(), now);
    FillLayoutFields(sector, primary);
    if (document.HasBoot()) {
        std::copy(bootRecord.begin(), bootRecord.end(), append().begin());
    }
    if (joliet) {
        sector = append();
        FillJolietDescriptor(sector, document.VolumeName(), now);
        FillLayoutFields(sector, jolietLayout);
    }
    FillTerminator(append());
    const ResultCode written =
        out.WriteAt(set, std::uint64_t{iso::kFirstDescriptorSector} * iso::kSectorSize);
    return Succeeded(written) ? out.Flush() : written;
}

}  // namespace nerit
