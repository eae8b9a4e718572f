/*
 * Splits a directory's System Use entries between its records and continuation blocks. Place keeps
 * in the record what fits and, when entries remain, ends the record with a CE. PlaceRest packs the
 * remaining entries into continuation_, never letting a piece cross a block, and chains further
 * CEs as needed. used_ keeps the fill point between calls, so every record placed through one
 * layout shares the same blocks, starting at continuationStart_.
 */
#include "writer/system_use_layout.h"

#include <algorithm>

#include "core/byte_writer.h"
#include "core/iso9660.h"
#include "core/rock_ridge_format.h"

namespace nerit {

std::size_t SystemUseLayout::FittingPrefix(std::span<const std::uint8_t> entries,
                                           std::size_t room) {
    // The walk steps by each entry's own length byte; a length below the header length would stall
    // it or misread the entries, so the walk stops there.
    std::size_t fitting = 0;
    while (fitting + susp::kHeaderLength <= entries.size()) {
        const std::size_t length = entries[fitting + susp::kLength];
        if (length < susp::kHeaderLength || fitting + length > room) {
            break;
        }
        fitting += length;
    }
    return fitting;
}

void SystemUseLayout::PutContinuation(std::span<std::uint8_t> at, Piece piece) {
    ByteWriter entry(at.first(susp::kCeLength));
    entry.WriteText(susp::kSignature, susp::kCe);
    entry.Write711(susp::kLength, static_cast<std::uint8_t>(susp::kCeLength));
    entry.Write711(susp::kVersion, susp::kEntryVersion);
    entry.Write733(susp::kCeBlock, piece.block);
    entry.Write733(susp::kCeOffset, piece.offset);
    entry.Write733(susp::kCeAreaLength, piece.length);
}

SystemUseLayout::Piece SystemUseLayout::PlaceRest(std::span<const std::uint8_t> entries) {
    const bool whole = entries.size() <= iso::kSectorSize;
    const std::size_t kept =
        whole ? entries.size() : FittingPrefix(entries, iso::kSectorSize - susp::kCeLength);
    // A piece that spills over ends with a CE after its kept entries, hence the extra bytes.
    const std::size_t length = whole ? kept : kept + susp::kCeLength;
    // A piece that does not fit in the rest of the current block starts the next.
    if (used_ % iso::kSectorSize + length > iso::kSectorSize) {
        // Example: with used_ at 2000 and a length of 100, 2100 passes 2048, so used_ jumps to
        // 2048 and the piece starts at offset 0 of the next block.
        used_ += iso::kSectorSize - used_ % iso::kSectorSize;
    }
    const std::size_t at = used_;
    used_ += length;
    continuation_.resize((used_ + iso::kSectorSize - 1) / iso::kSectorSize * iso::kSectorSize, 0);
    std::copy_n(entries.begin(), kept, continuation_.begin() + static_cast<std::ptrdiff_t>(at));
    if (!whole) {
        // This piece's bytes are reserved before the rest is placed. The span for the CE is taken
        // only after that call, because the call may resize continuation_ and move its storage.
        const Piece next = PlaceRest(entries.subspan(kept));
        PutContinuation(std::span(continuation_).subspan(at + kept), next);
    }
    return {continuationStart_ + static_cast<std::uint32_t>(at / iso::kSectorSize),
            static_cast<std::uint32_t>(at % iso::kSectorSize), static_cast<std::uint32_t>(length)};
}

std::vector<std::uint8_t> SystemUseLayout::Place(std::span<const std::uint8_t> entries,
                                                 std::size_t room) {
    if (entries.size() <= room) {
        return {entries.begin(), entries.end()};
    }
    // Subtracting min(room, CE length) leaves space for the CE, and gives 0 rather than wrapping
    // when room is smaller than a CE.
    const std::size_t kept = FittingPrefix(entries, room - std::min(room, susp::kCeLength));
    std::vector<std::uint8_t> inRecord(entries.begin(),
                                       entries.begin() + static_cast<std::ptrdiff_t>(kept));
    inRecord.resize(kept + susp::kCeLength);
    PutContinuation(std::span(inRecord).subspan(kept), PlaceRest(entries.subspan(kept)));
    return inRecord;
}

std::uint32_t SystemUseLayout::ContinuationSectors() const {
    return static_cast<std::uint32_t>(continuation_.size() / iso::kSectorSize);
}

}  // namespace nerit
