#include "core/raw_sector_writer.h"

#include <algorithm>
#include <cstring>

namespace nerit {

namespace {

// Sectors encoded and written together: few system calls for long runs, little memory.
constexpr std::uint32_t kBatchSectors = 256;

// The part of logical sector `sector` that the range covers, as offsets within its user data.
struct Cover {
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    bool Whole() const { return from == 0 && to == iso::kSectorSize; }
};

Cover CoverOf(std::uint64_t position, std::uint64_t length, std::uint64_t sector) {
    const std::uint64_t start = sector * iso::kSectorSize;
    const std::uint64_t from = std::max(position, start);
    const std::uint64_t to = std::min(position + length, start + iso::kSectorSize);
    return from < to ? Cover{from - start, to - start} : Cover{};
}

}  // namespace

std::uint32_t RawSectorWriter::Write(PlainFile& file, std::uint64_t position,
                                     std::span<const std::uint8_t> bytes) {
    const std::uint64_t length = file.Length();
    // A raw file holds sector 16 at least: a length of 0 is one that could not be learnt, and
    // the sectors to fill in up to the write would be guessed.
    if (bytes.empty() || length == 0) {
        return 0;
    }
    const std::uint64_t held = length > sixteenth_ ? length - sixteenth_ : 0;
    const std::uint64_t whole = iso::kSystemAreaSectors + held / iso::kRawSectorSize;
    const Range range{position, bytes, whole + (held % iso::kRawSectorSize != 0 ? 1 : 0)};
    // From the first sector not whole in the file when the write begins past it.
    const std::uint64_t from = std::min(position / iso::kSectorSize, whole);
    const std::uint64_t to = (position + bytes.size() - 1) / iso::kSectorSize + 1;
    for (std::uint64_t first = from; first < to; first += kBatchSectors) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kBatchSectors, to - first));
        if (!WriteBatch(file, range, first, count)) {
            const std::uint64_t reached =
                std::clamp(first * iso::kSectorSize, position, position + bytes.size());
            return static_cast<std::uint32_t>(reached - position);
        }
    }
    return static_cast<std::uint32_t>(bytes.size());
}

std::span<std::uint8_t, iso::kRawSectorSize> RawSectorWriter::Slot(std::uint32_t index) {
    return std::span<std::uint8_t, iso::kRawSectorSize>(
        batch_.data() + std::size_t{index} * iso::kRawSectorSize, iso::kRawSectorSize);
}

bool RawSectorWriter::WriteBatch(PlainFile& file, const Range& range, std::uint64_t first,
                                 std::uint32_t count) {
    const std::size_t size = std::size_t{count} * iso::kRawSectorSize;
    batch_.resize(std::max(batch_.size(), size));
    ReadStored(file, range, first, count);
    const std::uint32_t userData = format_.UserDataOffset();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t sector = first + i;
        const Cover cover = CoverOf(range.position, range.bytes.size(), sector);
        const std::span<std::uint8_t, iso::kRawSectorSize> slot = Slot(i);
        if (cover.to > cover.from) {
            std::memcpy(
                slot.data() + userData + cover.from,
                range.bytes.data() + (sector * iso::kSectorSize + cover.from - range.position),
                cover.to - cover.from);
        }
        format_.Encode(slot, sector, sector < range.storedEnd);
    }
    const std::uint64_t offset =
        sixteenth_ + (first - iso::kSystemAreaSectors) * iso::kRawSectorSize;
    return WriteAt(file, offset, batch_.data(), size) == size;
}

// What the encoding keeps of a sector is read first: the user data the write leaves alone and,
// in Mode 2, the subheader; runs of such stored sectors are read with one call each. Any other
// sector the write does not fill starts from zeros; the encoding sets every other byte.
void RawSectorWriter::ReadStored(PlainFile& file, const Range& range, std::uint64_t first,
                                 std::uint32_t count) {
    const bool keepsSubheader = format_.GetKind() == StoredSectorFormat::Kind::kMode2Form1;
    const auto whole = [&](std::uint32_t i) {
        return CoverOf(range.position, range.bytes.size(), first + i).Whole();
    };
    const auto needsRead = [&](std::uint32_t i) {
        return first + i < range.storedEnd && (keepsSubheader || !whole(i));
    };
    for (std::uint32_t i = 0; i < count;) {
        if (!needsRead(i)) {
            if (!whole(i)) {
                std::ranges::fill(Slot(i), 0);
            }
            ++i;
            continue;
        }
        std::uint32_t end = i + 1;
        while (end < count && needsRead(end)) {
            ++end;
        }
        const std::size_t from = std::size_t{i} * iso::kRawSectorSize;
        const std::size_t length = std::size_t{end - i} * iso::kRawSectorSize;
        const std::uint64_t offset =
            sixteenth_ + (first + i - iso::kSystemAreaSectors) * iso::kRawSectorSize;
        const std::size_t got = ReadAt(file, offset, batch_.data() + from, length);
        std::memset(batch_.data() + from + got, 0, length - got);
        i = end;
    }
}

}  // namespace nerit
