// One piece of a file's data in the source image. Most files are one piece; ECMA-119 lets a
// file be stored as several records of the same name, each with its own extent.
#pragma once

#include <cstdint>

namespace nerit {

struct SectorExtent;

struct DataExtent {
    std::uint32_t lba = 0;
    std::uint32_t sectors = 0;  // the extended attribute record's blocks included
    std::uint32_t bytes = 0;
    std::uint8_t extAttrLength = 0;
    const SectorExtent* reserved = nullptr;  // the document's hold on the sectors

    // Where the data itself begins, after the extended attribute record's blocks.
    std::uint64_t FirstDataSector() const { return std::uint64_t{lba} + extAttrLength; }
};

}  // namespace nerit
