// How a save carries the source's system area over to the saved image: the MBR and GPT
// partitions that describe the whole image or a file of it follow the new size and places, the
// boot code's address of the El Torito boot image follows that image, the GPT's backup moves to
// the new end; whatever else it holds is kept as it was, with a note saying so.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nerit {

struct SystemAreaPlaces {
    std::uint64_t oldBlocks = 0;  // the source image's length in 512-byte blocks
    std::uint64_t newBlocks = 0;  // the saved image's, the backup GPT's blocks included
    // Where source data that started at a 2048-byte sector starts now; none when it is gone.
    std::function<std::optional<std::uint32_t>(std::uint32_t)> moved;
    // The sector of the El Torito initial entry's image in the source, when it has one.
    std::optional<std::uint32_t> bootImage;
};

struct UpdatedSystemArea {
    std::vector<std::uint8_t> bytes;   // the 32 KiB that start the saved image
    std::vector<std::uint8_t> backup;  // the backup GPT's entries, then its header; or empty
    std::uint64_t backupBlock = 0;     // the 512-byte block backup starts at
    std::vector<std::string> notes;    // one line for each part kept as it was
};

// Blocks the GPT's backup takes at the end of an image: its entries and header; 0 without a
// GPT whose entries lie in the system area.
std::uint32_t BackupGptBlocks(std::span<const std::uint8_t> area);
// The source's old length in blocks, as its GPT records it (the backup header is the last
// block), or fallback without a GPT.
std::uint64_t ImageBlocksOf(std::span<const std::uint8_t> area, std::uint64_t fallback);

// The 2048-byte sectors where MBR and GPT partitions start past the descriptors: the files
// there keep their sectors in a new layout, so that partitions kept as they were (which may
// describe the space around them) do not come to overlap them.
std::vector<std::uint32_t> PartitionStartSectors(std::span<const std::uint8_t> area);

UpdatedSystemArea UpdateSystemArea(std::span<const std::uint8_t> area,
                                   const SystemAreaPlaces& places);

}  // namespace nerit
