/*
 * Recognises an El Torito boot record by its system identifier and reduces a decoded boot catalog
 * to its floppy-emulation images: the default entry must be one, and section entries are kept in
 * order up to the first that is not.
 */
#include "core/boot_catalog.h"

#include <algorithm>
#include <cctype>

#include "core/byte_reader.h"
#include "core/el_torito_catalog.h"
#include "core/iso9660.h"

namespace nerit {

namespace {

// The floppy image an entry names, or none for the other emulations.
std::optional<BootImageEntry> FloppyEntry(const BootCatalogEntry& entry) {
    const std::uint32_t size = FloppyImageBytes(entry.emulation);
    if (size == 0) {
        return std::nullopt;
    }
    return BootImageEntry{entry.loadRba, size};
}

}  // namespace

bool IsElToritoBootRecord(std::span<const std::uint8_t> descriptor) {
    const ByteReader reader(descriptor);
    const std::string_view expected = iso::kElToritoId;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each byte is upper-cased before the compare, so the identifier matches in any letter
        // case.
        const auto byte = reader.Read711(iso::kBootSystemId + i);
        if (std::toupper(byte) != static_cast<unsigned char>(expected[i])) {
            return false;
        }
    }
    return reader.Has(iso::kBootSystemId + expected.size(), 1) &&
           reader.Read711(iso::kBootSystemId + expected.size()) == 0;
}

std::optional<BootCatalog> ParseBootCatalog(std::span<const std::uint8_t> catalog) {
    // The floppy images have always been looked for in the first sector alone, whatever the
    // validation entry's checksum says.
    const auto decoded = DecodeElToritoCatalog(
        catalog.first(std::min<std::size_t>(catalog.size(), iso::kSectorSize)));
    if (!decoded) {
        return std::nullopt;
    }
    // A default entry that is not a floppy emulation rejects the whole catalog, not just itself.
    const auto initial = FloppyEntry(decoded->entries.front());
    if (!initial) {
        return std::nullopt;
    }
    BootCatalog result;
    result.defaultEntry = *initial;
    for (auto entry = decoded->entries.begin() + 1; entry != decoded->entries.end(); ++entry) {
        const auto floppy = FloppyEntry(*entry);
        // Entries after the first non-floppy one are dropped even if floppies follow.
        if (!floppy) {
            break;
        }
        result.sections.push_back(*floppy);
    }
    return result;
}

}  // namespace nerit
