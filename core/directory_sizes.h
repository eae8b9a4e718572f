// The bookkeeping of a directory's extent sizes: how long the record of a name is in the
// primary and in the Joliet hierarchy, and how records fill sectors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/iso9660.h"

namespace nerit {

// A primary record for a name of n bytes: 33 + n, rounded up to an even number.
constexpr std::uint64_t PrimaryRecordSize(std::size_t nameBytes) {
    const std::uint64_t size = 33 + std::uint64_t{nameBytes};
    return size + (size & 1U);
}

// A Joliet record for a name of n UTF-16 units: 2n + 34.
constexpr std::uint64_t JolietRecordSize(std::size_t nameUnits) {
    return 2 * std::uint64_t{nameUnits} + 34;
}

// A record never spans two sectors: one that does not fit in the rest of the current sector
// starts the next one.
constexpr std::uint64_t GrowBySector(std::uint64_t size, std::uint64_t record) {
    const std::uint64_t sectorEnd = (size & ~std::uint64_t{iso::kSectorMask}) + iso::kSectorSize;
    return sectorEnd < size + record ? sectorEnd + record : size + record;
}

}  // namespace nerit
