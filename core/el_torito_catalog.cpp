/*
 * Decodes an El Torito boot catalog: the validation entry and the default entry at fixed places,
 * then a chain of section headers, each followed by its entries and their extension records.
 * Entries go into one flat list with the default first, and each section entry holds its section's
 * index. length tracks where the last whole record ended. Only a wrong validation header ID or a
 * refused default entry fails the decode; later damage just ends the walk with what was read so
 * far.
 */
#include "core/el_torito_catalog.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/byte_reader.h"

namespace nerit {

namespace {

constexpr std::size_t kEntry = iso::kCatalogEntryLength;

std::optional<BootEmulation> EmulationOf(std::uint8_t mediaType) {
    // Only the bits under the mask pick the emulation, and a value outside the five known ones
    // refuses the entry.
    switch (mediaType & iso::kMediaTypeMask) {
        case iso::kMediaNoEmulation:
            return BootEmulation::kNone;
        case iso::kMedia12MB:
            return BootEmulation::kFloppy12;
        case iso::kMedia144MB:
            return BootEmulation::kFloppy144;
        case iso::kMedia288MB:
            return BootEmulation::kFloppy288;
        case iso::kMediaHardDisk:
            return BootEmulation::kHardDisk;
        default:
            return std::nullopt;
    }
}

bool Fits(const ByteReader& catalog, std::size_t at) {
    return catalog.Has(at, kEntry);
}

// The 16-bit little-endian words of the validation entry sum to zero.
bool ChecksumValid(const ByteReader& catalog) {
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at < kEntry; at += 2) {
        // Read721 reads each pair of bytes little-endian; the sum wraps at 16 bits, so a correct
        // entry's words total a multiple of 65536.
        sum = static_cast<std::uint16_t>(sum + catalog.Read721(at));
    }
    return sum == 0;
}

template <std::size_t N>
void CopyBytes(const ByteReader& catalog, std::size_t at, std::array<std::uint8_t, N>& out) {
    const auto bytes = catalog.Bytes(at, N);
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

// The entry at `at`, or none when its boot indicator or media type is refused, or it is all
// zeros: the padding after a catalog's last record reads as a non-bootable entry otherwise.
std::optional<BootCatalogEntry> ReadEntry(const ByteReader& catalog, std::size_t at) {
    const auto bytes = catalog.Bytes(at, kEntry);
    if (!Fits(catalog, at) ||
        std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; })) {
        return std::nullopt;
    }
    const std::uint8_t indicator = catalog.Read711(at + iso::kEntryBootIndicator);
    const std::uint8_t media = catalog.Read711(at + iso::kEntryMediaType);
    const auto emulation = EmulationOf(media);
    if ((indicator != iso::kBootIndicatorBootable && indicator != iso::kBootIndicatorNotBootable) ||
        !emulation) {
        return std::nullopt;
    }
    BootCatalogEntry entry;
    entry.bootable = indicator == iso::kBootIndicatorBootable;
    entry.emulation = *emulation;
    // The bits outside the media-type mask are kept apart from the emulation.
    entry.mediaFlags = media & static_cast<std::uint8_t>(~iso::kMediaTypeMask);
    entry.loadSegment = catalog.Read721(at + iso::kEntryLoadSegment);
    entry.systemType = catalog.Read711(at + iso::kEntrySystemType);
    entry.sectorCount = catalog.Read721(at + iso::kEntrySectorCount);
    entry.loadRba = catalog.Read731(at + iso::kEntryLoadRba);
    // Floppy emulations have a fixed image size; any other emulation takes sectorCount virtual
    // sectors, widened to 64 bits before multiplying.
    const std::uint32_t floppy = FloppyImageBytes(*emulation);
    entry.imageBytes =
        floppy != 0 ? floppy : std::uint64_t{entry.sectorCount} * iso::kVirtualSectorSize;
    entry.catalogOffset = static_cast<std::uint32_t>(at);
    return entry;
}

bool IsExtension(const ByteReader& catalog, std::size_t at) {
    return Fits(catalog, at) &&
           catalog.Read711(at + iso::kExtensionIndicator) == iso::kExtensionIndicatorValue;
}

// Takes the extension records after a section entry into it; false when a promised one is
// missing.
bool TakeExtensions(const ByteReader& catalog, std::size_t& at, BootCatalogEntry& entry) {
    // An entry with no extension after it is whole.
    if (!IsExtension(catalog, at)) {
        return true;
    }
    for (;;) {
        const auto record = catalog.Bytes(at, kEntry);
        // Each extension record is appended whole, its flags included, so extensions grows by one
        // entry length per record.
        entry.extensions.insert(entry.extensions.end(), record.begin(), record.end());
        const bool another =
            (catalog.Read711(at + iso::kExtensionFlags) & iso::kExtensionFollows) != 0;
        at += kEntry;
        if (!another) {
            return true;
        }
        // A set follow bit promises another record. If the next one lacks the indicator, at
        // already points past the last good one.
        if (!IsExtension(catalog, at)) {
            return false;
        }
    }
}

BootCatalogSection ReadSectionHeader(const ByteReader& catalog, std::size_t at) {
    BootCatalogSection section;
    section.platform = catalog.Read711(at + iso::kSectionHeaderPlatform);
    // ReadSections has already refused any indicator other than more or final, so the two cases
    // are told apart here.
    section.final = catalog.Read711(at + iso::kSectionHeaderIndicator) == iso::kSectionHeaderFinal;
    section.entryCount = catalog.Read721(at + iso::kSectionHeaderEntryCount);
    CopyBytes(catalog, at + iso::kSectionHeaderIdString, section.idString);
    section.catalogOffset = static_cast<std::uint32_t>(at);
    return section;
}

// Reads the section headers and their entries. Every step moves forward by at least one
// record, so the walk ends at the end of the bytes whatever they hold.
void ReadSections(const ByteReader& catalog, ElToritoCatalog& result) {
    std::size_t header = iso::kCatFirstSectionHeader;
    while (Fits(catalog, header)) {
        const std::uint8_t indicator = catalog.Read711(header + iso::kSectionHeaderIndicator);
        // A record that is neither kind of header ends the chain, even without a final header.
        if (indicator != iso::kSectionHeaderMore && indicator != iso::kSectionHeaderFinal) {
            return;
        }
        result.sections.push_back(ReadSectionHeader(catalog, header));
        const BootCatalogSection& section = result.sections.back();
        std::size_t at = header + kEntry;
        // Moved forward after the header and after each whole entry, so an early return leaves it
        // at the end of what was read.
        result.length = static_cast<std::uint32_t>(at);
        for (std::uint16_t taken = 0; taken < section.entryCount; ++taken) {
            // A refused entry ends the walk, and the header already pushed keeps fewer entries
            // than its entryCount.
            auto entry = ReadEntry(catalog, at);
            if (!entry) {
                return;
            }
            entry->platform = section.platform;
            entry->section = result.sections.size() - 1;
            entry->selectionType = catalog.Read711(at + iso::kEntrySelectionType);
            CopyBytes(catalog, at + iso::kEntrySelectionCriteria, entry->selectionCriteria);
            at += kEntry;
            // The entry is kept with the extensions read so far even when they break off; only
            // then does the walk stop.
            const bool whole = TakeExtensions(catalog, at, *entry);
            result.entries.push_back(std::move(*entry));
            result.length = static_cast<std::uint32_t>(at);
            if (!whole) {
                return;
            }
        }
        if (section.final) {
            return;
        }
        // The next header begins right after the last entry and its extensions.
        header = at;
    }
}

}  // namespace

std::uint32_t FloppyImageBytes(BootEmulation emulation) {
    switch (emulation) {
        case BootEmulation::kFloppy12:
            return iso::kBootImage12MB;
        case BootEmulation::kFloppy144:
            return iso::kBootImage144MB;
        case BootEmulation::kFloppy288:
            return iso::kBootImage288MB;
        default:
            return 0;
    }
}

std::optional<ElToritoCatalog> DecodeElToritoCatalog(std::span<const std::uint8_t> catalog) {
    const ByteReader reader(catalog);
    // Only the validation header ID is required here; the checksum and key are recorded in the
    // result rather than enforced.
    if (!Fits(reader, iso::kCatDefaultEntry) ||
        reader.Read711(iso::kCatValidationHeaderId) != iso::kValidationHeaderId) {
        return std::nullopt;
    }
    auto initial = ReadEntry(reader, iso::kCatDefaultEntry);
    if (!initial) {
        return std::nullopt;
    }
    ElToritoCatalog result;
    result.platform = reader.Read711(iso::kValidationPlatform);
    CopyBytes(reader, iso::kValidationIdString, result.idString);
    result.checksumValid = ChecksumValid(reader);
    result.keyValid = reader.Read711(iso::kValidationKey) == iso::kValidationKey55 &&
                      reader.Read711(iso::kValidationKey + 1) == iso::kValidationKeyAA;
    // The default entry has no section header, so it takes the platform named in the validation
    // entry.
    initial->platform = result.platform;
    result.entries.push_back(std::move(*initial));
    // A catalog with no sections ends where the first header would start.
    result.length = iso::kCatFirstSectionHeader;
    ReadSections(reader, result);
    return result;
}

std::string BootPlatformName(std::uint8_t platform) {
    switch (platform) {
        case iso::kPlatformX86:
            return "x86";
        case iso::kPlatformEfi:
            return "efi";
        case iso::kPlatformPowerPc:
            return "ppc";
        case iso::kPlatformMac:
            return "mac";
        default: {
            std::array<char, 8> hex{};
            // An unknown platform prints as two hex digits, so 127 gives "0x7f"; a byte never
            // needs more than the eight-char buffer.
            std::snprintf(hex.data(), hex.size(), "0x%02x", platform);
            return hex.data();
        }
    }
}

std::string_view BootEmulationName(BootEmulation emulation) {
    switch (emulation) {
        case BootEmulation::kNone:
            return "none";
        case BootEmulation::kFloppy12:
            return "floppy1.2";
        case BootEmulation::kFloppy144:
            return "floppy1.44";
        case BootEmulation::kFloppy288:
            return "floppy2.88";
        case BootEmulation::kHardDisk:
            return "harddisk";
    }
    // Reached only for a value outside the enumerators, which reads as none.
    return "none";
}

std::string BootEntryText(const BootCatalogEntry& entry) {
    // An x86 entry with no emulation, at RBA 20 with 4 sectors, reads "platform=x86 emulation=none
    // image=20 sectors=4"; image shows loadRba, not imageBytes.
    std::string text = "platform=" + BootPlatformName(entry.platform) + " emulation=";
    text += BootEmulationName(entry.emulation);
    text +=
        " image=" + std::to_string(entry.loadRba) + " sectors=" + std::to_string(entry.sectorCount);
    return text;
}

}  // namespace nerit
