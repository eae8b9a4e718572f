// Decoding of the El Torito boot record and boot catalog: which floppy-emulation boot
// images a bootable image holds. Only media types 1 to 3 (1.2, 1.44 and 2.88 MB) count here;
// core/el_torito_catalog.h reads every entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nerit {

struct BootImageEntry {
    std::uint32_t loadRba = 0;
    std::uint32_t size = 0;  // bytes, from the media type
};

struct BootCatalog {
    BootImageEntry defaultEntry;
    std::vector<BootImageEntry> sections;
};

// The boot system identifier is kElToritoId in any case, then a zero byte.
bool IsElToritoBootRecord(std::span<const std::uint8_t> descriptor);
// The catalog sector's entries; none when its validation or default entry is unusable.
// Section entries are taken until the first one that is not usable, and never past the
// catalog's own sector.
std::optional<BootCatalog> ParseBootCatalog(std::span<const std::uint8_t> catalog);

}  // namespace nerit
