/*
 * Decodes the three SUSP entries the walk needs to read itself: where a CE says the entries go on,
 * how many bytes the SP in the root's "." record says to skip, and whether an ER names Rock Ridge.
 * Each one gives none, or false, when the bytes are too few for what it reads.
 */
#include "core/susp_entries.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "core/rock_ridge_format.h"

namespace nerit {

std::optional<SuspContinuation> DecodeContinuation(const SuspEntry& entry) {
    // A CE too short for its three both-endian fields gives none rather than a partial address, so
    // WalkSuspArea takes the address from a later CE in the same area, if there is one.
    if (entry.bytes.size() < susp::kCeLength) {
        return std::nullopt;
    }
    const ByteReader reader(entry.bytes);
    return SuspContinuation{reader.Read733(susp::kCeBlock), reader.Read733(susp::kCeOffset),
                            reader.Read733(susp::kCeAreaLength)};
}

std::optional<std::uint8_t> SuspSkipFromRoot(std::span<const std::uint8_t> rootSystemUse) {
    const ByteReader reader(rootSystemUse);
    // The SP must sit at the very start, hold at least an SP's length and carry both check bytes;
    // otherwise the image counts as holding no SUSP entries at all.
    if (!reader.Has(susp::kSignature, susp::kSpLength) ||
        !reader.Matches(susp::kSignature, susp::kSp) ||
        reader.Read711(susp::kLength) < susp::kSpLength ||
        reader.Read711(susp::kSpCheck) != susp::kSpCheckFirst ||
        reader.Read711(susp::kSpCheck + 1) != susp::kSpCheckSecond) {
        return std::nullopt;
    }
    return reader.Read711(susp::kSpSkip);
}

bool DeclaresRockRidge(const SuspEntry& entry) {
    if (!entry.Is(susp::kEr)) {
        return false;
    }
    const ByteReader reader(entry.bytes);
    // The identifier's length comes from the entry itself, so Has bounds it before the bytes are
    // read as text; the match is exact, byte for byte, against each known Rock Ridge identifier.
    const std::size_t idLength = reader.Read711(susp::kErIdLength);
    if (!reader.Has(susp::kErId, idLength)) {
        return false;
    }
    const auto id = reader.Bytes(susp::kErId, idLength);
    const std::string_view text(reinterpret_cast<const char*>(id.data()), id.size());
    return std::find(susp::kRockRidgeIds.begin(), susp::kRockRidgeIds.end(), text) !=
           susp::kRockRidgeIds.end();
}

}  // namespace nerit
