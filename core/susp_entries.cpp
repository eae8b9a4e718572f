#include "core/susp_entries.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "core/rock_ridge_format.h"

namespace nerit {

namespace {

struct ContinuationArea {
    std::uint32_t lba = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;

    bool SameStart(const ContinuationArea& other) const {
        return lba == other.lba && offset == other.offset;
    }
};

std::optional<ContinuationArea> DecodeContinuation(const SuspEntry& entry) {
    if (entry.bytes.size() < susp::kCeLength) {
        return std::nullopt;
    }
    const ByteReader reader(entry.bytes);
    return ContinuationArea{reader.Read733(susp::kCeBlock), reader.Read733(susp::kCeOffset),
                            reader.Read733(susp::kCeAreaLength)};
}

// Visits the entries of one area and returns where its first CE points; a second CE in the
// same area would fork the chain, so only the first counts.
std::optional<ContinuationArea> WalkArea(std::span<const std::uint8_t> area, SuspWalkNotes& notes,
                                         const std::function<void(const SuspEntry&)>& visit) {
    std::optional<ContinuationArea> next;
    std::size_t at = 0;
    // Fewer bytes than a header at the end are the padding that keeps records even.
    while (area.size() - at >= susp::kHeaderLength && area[at] != 0) {
        const std::size_t length = area[at + susp::kLength];
        if (length < susp::kHeaderLength || length > area.size() - at) {
            notes.entryOverran = true;
            break;
        }
        const SuspEntry entry{area.subspan(at, length)};
        if (entry.Is(susp::kSt)) {
            break;
        }
        if (entry.Is(susp::kCe)) {
            if (!next) {
                next = DecodeContinuation(entry);
            }
        } else {
            visit(entry);
        }
        at += length;
    }
    return next;
}

}  // namespace

bool SuspEntry::Is(std::string_view signature) const {
    return Signature() == signature;
}

std::string_view SuspEntry::Signature() const {
    if (bytes.size() < susp::kSignature + susp::kSignatureLength) {
        return {};
    }
    return {reinterpret_cast<const char*>(bytes.data()) + susp::kSignature, susp::kSignatureLength};
}

SuspWalkNotes WalkSuspEntries(std::span<const std::uint8_t> systemUse, std::size_t skip,
                              const ContinuationReader& read,
                              const std::function<void(const SuspEntry&)>& visit) {
    SuspWalkNotes notes;
    std::optional<ContinuationArea> next =
        WalkArea(systemUse.subspan(std::min(skip, systemUse.size())), notes, visit);
    std::vector<ContinuationArea> visited;
    std::size_t bytesRead = 0;
    while (next && next->length > 0) {
        if (std::any_of(visited.begin(), visited.end(),
                        [&](const ContinuationArea& area) { return area.SameStart(*next); })) {
            notes.continuationLoop = true;
            break;
        }
        if (visited.size() == susp::kMaxContinuationAreas ||
            next->length > susp::kMaxContinuationBytes - bytesRead) {
            notes.continuationOverLimit = true;
            break;
        }
        const std::optional<std::vector<std::uint8_t>> area =
            read ? read(next->lba, next->offset, next->length) : std::nullopt;
        if (!area) {
            notes.continuationUnreadable = true;
            break;
        }
        visited.push_back(*next);
        bytesRead += next->length;
        const std::span<const std::uint8_t> bytes(*area);
        next =
            WalkArea(bytes.first(std::min<std::size_t>(bytes.size(), next->length)), notes, visit);
    }
    return notes;
}

std::optional<std::uint8_t> SuspSkipFromRoot(std::span<const std::uint8_t> rootSystemUse) {
    const ByteReader reader(rootSystemUse);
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
