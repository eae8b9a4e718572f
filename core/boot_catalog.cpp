#include "core/boot_catalog.h"

#include <algorithm>
#include <cctype>

#include "core/byte_reader.h"
#include "core/iso9660.h"

namespace nerit {

namespace {

constexpr std::size_t kEntry = iso::kCatalogEntryLength;

bool UsableIndicator(std::uint8_t indicator) {
    return indicator == iso::kBootIndicatorBootable || indicator == iso::kBootIndicatorNotBootable;
}

// The boot image an entry at `at` names, or none when its indicator or media is refused.
std::optional<BootImageEntry> ReadEntry(const ByteReader& catalog, std::size_t at) {
    const std::uint32_t size =
        iso::BootImageSizeForMedia(catalog.Read711(at + iso::kEntryMediaType));
    if (!UsableIndicator(catalog.Read711(at + iso::kEntryBootIndicator)) || size == 0) {
        return std::nullopt;
    }
    return BootImageEntry{catalog.Read731(at + iso::kEntryLoadRba), size,
                          static_cast<std::uint32_t>(at + iso::kEntryLoadRba)};
}

bool Fits(std::size_t at) {
    return at + kEntry <= iso::kSectorSize;
}

// Skips the extension records after a section entry; false when a promised one is missing.
bool SkipExtensions(const ByteReader& catalog, std::size_t& at) {
    if (!Fits(at) ||
        catalog.Read711(at + iso::kExtensionIndicator) != iso::kExtensionIndicatorValue) {
        return true;
    }
    for (;;) {
        const bool another =
            (catalog.Read711(at + iso::kExtensionFlags) & iso::kExtensionFollows) != 0;
        at += kEntry;
        if (!another) {
            return true;
        }
        if (!Fits(at) ||
            catalog.Read711(at + iso::kExtensionIndicator) != iso::kExtensionIndicatorValue) {
            return false;
        }
    }
}

// Reads the section headers and their entries; stops at the first unusable one.
void ReadSections(const ByteReader& catalog, std::vector<BootImageEntry>& sections) {
    for (std::size_t header = iso::kCatFirstSectionHeader; header + kEntry < iso::kSectorSize;) {
        const std::uint8_t indicator = catalog.Read711(header + iso::kSectionHeaderIndicator);
        if (indicator != iso::kSectionHeaderMore && indicator != iso::kSectionHeaderFinal) {
            return;
        }
        const std::uint16_t entries = catalog.Read721(header + iso::kSectionHeaderEntryCount);
        std::size_t at = header + kEntry;
        for (std::uint16_t taken = 0; taken < entries && Fits(at); ++taken) {
            const auto entry = ReadEntry(catalog, at);
            if (!entry) {
                return;
            }
            sections.push_back(*entry);
            at += kEntry;
            if (!SkipExtensions(catalog, at)) {
                return;
            }
        }
        if (indicator == iso::kSectionHeaderFinal) {
            return;
        }
        header = at;
    }
}

}  // namespace

bool IsElToritoBootRecord(std::span<const std::uint8_t> descriptor) {
    const ByteReader reader(descriptor);
    const std::string_view expected = iso::kElToritoId;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto byte = reader.Read711(iso::kBootSystemId + i);
        if (std::toupper(byte) != static_cast<unsigned char>(expected[i])) {
            return false;
        }
    }
    return reader.Has(iso::kBootSystemId + expected.size(), 1) &&
           reader.Read711(iso::kBootSystemId + expected.size()) == 0;
}

std::optional<BootCatalog> ParseBootCatalog(std::span<const std::uint8_t> catalog) {
    const ByteReader reader(catalog.first(std::min<std::size_t>(catalog.size(), iso::kSectorSize)));
    if (reader.Read711(iso::kCatValidationHeaderId) != iso::kValidationHeaderId) {
        return std::nullopt;
    }
    const auto defaultEntry = ReadEntry(reader, iso::kCatDefaultEntry);
    if (!defaultEntry) {
        return std::nullopt;
    }
    BootCatalog result;
    result.defaultEntry = *defaultEntry;
    ReadSections(reader, result.sections);
    return result;
}

}  // namespace nerit
