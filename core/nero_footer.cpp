/*
 * Finds where a Nero image's chunk list starts by reading the file's last 12 bytes and matching
 * either footer form. Nothing comes back for a file too short, a short read, no matching form, or
 * an offset past the start of the footer.
 */
#include "core/nero_footer.h"

#include <array>

#include "core/byte_reader.h"

namespace nerit {

namespace {

// The newer footer: "NER5", then the offset in 64 bits.
constexpr std::size_t kFooterLength = 12;
constexpr std::size_t kNewIdOffset = 0;
constexpr std::size_t kNewOffsetHigh = 4;
constexpr std::size_t kNewOffsetLow = 8;
// The older one in the last 8 bytes: "NERO", then the offset in 32 bits.
constexpr std::size_t kOldFooterLength = 8;
// These offsets are inside the 12-byte window, so the older 8-byte footer starts at byte 4 of it.
constexpr std::size_t kOldIdOffset = 4;
constexpr std::size_t kOldOffset = 8;

}  // namespace

std::optional<std::uint64_t> NeroChunkListOffset(PlainFile& file) {
    const std::uint64_t length = file.Length();
    if (length < kFooterLength) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kFooterLength> bytes{};
    if (ReadAt(file, length - kFooterLength, bytes.data(), bytes.size()) != bytes.size()) {
        return std::nullopt;
    }
    const ByteReader footer(bytes);
    std::optional<std::uint64_t> offset;
    std::uint64_t footerLength = 0;
    if (footer.Matches(kNewIdOffset, "NER5")) {
        // The high and low 32-bit halves make up the 64-bit offset.
        offset =
            std::uint64_t{footer.Read732(kNewOffsetHigh)} << 32U | footer.Read732(kNewOffsetLow);
        footerLength = kFooterLength;
    } else if (footer.Matches(kOldIdOffset, "NERO")) {
        offset = footer.Read732(kOldOffset);
        footerLength = kOldFooterLength;
    }
    // The chunk list must start before the footer: in a 1000-byte file with the newer footer, the
    // offset can be at most 988.
    if (!offset || *offset > length - footerLength) {
        return std::nullopt;
    }
    return offset;
}

}  // namespace nerit
