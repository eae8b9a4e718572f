// The whole El Torito boot catalog as a record: the validation entry, the initial entry and
// every section with its entries, each entry with all its fields and where its image lies, so
// that the boot data can be shown and written again. Decoding is bounded by the bytes given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/iso9660.h"

namespace nerit {

enum class BootEmulation : std::uint8_t { kNone, kFloppy12, kFloppy144, kFloppy288, kHardDisk };

struct BootCatalogEntry {
    std::uint8_t platform = iso::kPlatformX86;  // its section's, or the validation entry's
    bool bootable = false;
    BootEmulation emulation = BootEmulation::kNone;
    std::uint8_t mediaFlags = 0;  // the high four bits of a section entry's media type
    std::uint16_t loadSegment = 0;
    std::uint8_t systemType = 0;
    std::uint16_t sectorCount = 0;  // as the entry says; 512-byte sectors without a floppy
    std::uint32_t loadRba = 0;
    // Bytes of the image the entry points at: a floppy's size; otherwise the sector count in
    // 512-byte sectors until the document finds a file of its tree that starts there.
    std::uint64_t imageBytes = 0;
    std::uint8_t selectionType = 0;  // section entries only, as are the criteria
    std::array<std::uint8_t, iso::kEntrySelectionCriteriaLength> selectionCriteria{};
    // The extension records that follow a section entry, 32 bytes each, as read.
    std::vector<std::uint8_t> extensions;
    std::optional<std::size_t> section;  // index into the catalog's sections; none: initial
    std::uint32_t catalogOffset = 0;     // of the entry within the catalog
};

struct BootCatalogSection {
    std::uint8_t platform = iso::kPlatformX86;
    bool final = false;
    std::uint16_t entryCount = 0;  // as the header says; fewer may have been usable
    std::array<std::uint8_t, iso::kSectionHeaderIdStringLength> idString{};
    std::uint32_t catalogOffset = 0;
};

struct ElToritoCatalog {
    std::uint8_t platform = iso::kPlatformX86;
    std::array<std::uint8_t, iso::kValidationIdStringLength> idString{};
    bool checksumValid = false;
    bool keyValid = false;  // 55h AAh at the validation entry's end
    std::vector<BootCatalogSection> sections;
    std::vector<BootCatalogEntry> entries;  // the initial entry first
    std::uint32_t length = 0;               // bytes of the records read, up to the last one taken
};

// None when the validation header id is wrong or the initial entry is unusable (a boot
// indicator other than 88h/00h, a media type past hard disk, or all zeros). After that the walk
// stops, keeping what came before, at the first record that is neither a section header nor usable,
// at a promised extension record that is missing, and at the end of the bytes; a bad checksum
// or key is only reported, so that lenient readers can still take the entries.
std::optional<ElToritoCatalog> DecodeElToritoCatalog(std::span<const std::uint8_t> catalog);

// The size in bytes of a floppy emulation's image; 0 for the others.
std::uint32_t FloppyImageBytes(BootEmulation emulation);

// x86, efi, ppc, mac, or the id in hex (0x12).
std::string BootPlatformName(std::uint8_t platform);
// none, floppy1.2, floppy1.44, floppy2.88, harddisk.
std::string_view BootEmulationName(BootEmulation emulation);
// An entry in one line, as neritiso-cli info and the window show it:
// "platform=P emulation=E image=LBA sectors=N", N the entry's sector count field.
std::string BootEntryText(const BootCatalogEntry& entry);

}  // namespace nerit
