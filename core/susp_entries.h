// The walk over the System Use Sharing Protocol entries of one directory record: its System Use
// area, then the continuation areas CE points at, read through the caller and bounded in count
// and size, so that hostile chains and loops end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/rock_ridge_format.h"

namespace nerit {

// One entry, its four header bytes included, so that field offsets count from its start.
struct SuspEntry {
    std::span<const std::uint8_t> bytes;

    bool Is(std::string_view signature) const { return Signature() == signature; }
    // The two signature characters; empty when the bytes are too few to hold them.
    std::string_view Signature() const {
        if (bytes.size() < susp::kSignature + susp::kSignatureLength) {
            return {};
        }
        return {reinterpret_cast<const char*>(bytes.data()) + susp::kSignature,
                susp::kSignatureLength};
    }
};

// Reads length bytes from offset in the logical block lba; none when they lie past the end of
// the image or cannot be read.
using ContinuationReader = std::function<std::optional<std::vector<std::uint8_t>>(
    std::uint32_t lba, std::uint32_t offset, std::uint32_t length)>;

// Why a walk ended before the entries did; what was visited before stays visited.
struct SuspWalkNotes {
    bool entryOverran = false;            // an entry's length ran past its area or was below 4
    bool continuationUnreadable = false;  // a CE pointed past the image's end
    bool continuationLoop = false;        // a CE pointed at an area already read
    bool continuationOverLimit = false;   // more areas or bytes than the bounds allow

    bool Any() const {
        return entryOverran || continuationUnreadable || continuationLoop || continuationOverLimit;
    }
};

// Where a CE entry says the entries go on.
struct SuspContinuation {
    std::uint32_t lba = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;

    bool SameStart(const SuspContinuation& other) const {
        return lba == other.lba && offset == other.offset;
    }
};

// None when the entry is too short to say where.
std::optional<SuspContinuation> DecodeContinuation(const SuspEntry& entry);

// Visits the entries of one area and returns where its first CE points; a second CE in the
// same area would fork the chain, so only the first counts. An area ends at its end, at ST, at
// padding (a zero byte where a signature begins) or at an entry that does not fit.
template <typename Visit>
std::optional<SuspContinuation> WalkSuspArea(std::span<const std::uint8_t> area,
                                             SuspWalkNotes& notes, Visit& visit) {
    std::optional<SuspContinuation> next;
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

// Follows the CE chain from the area next names, bounded in count and bytes and refusing loops,
// visiting the entries of each area read.
template <typename Visit>
void WalkSuspContinuations(std::optional<SuspContinuation> next, const ContinuationReader& read,
                           SuspWalkNotes& notes, Visit& visit) {
    std::vector<SuspContinuation> visited;
    std::size_t bytesRead = 0;
    while (next && next->length > 0) {
        if (std::any_of(visited.begin(), visited.end(),
                        [&](const SuspContinuation& area) { return area.SameStart(*next); })) {
            notes.continuationLoop = true;
            return;
        }
        if (visited.size() == susp::kMaxContinuationAreas ||
            next->length > susp::kMaxContinuationBytes - bytesRead) {
            notes.continuationOverLimit = true;
            return;
        }
        const std::optional<std::vector<std::uint8_t>> area =
            read ? read(next->lba, next->offset, next->length) : std::nullopt;
        if (!area) {
            notes.continuationUnreadable = true;
            return;
        }
        visited.push_back(*next);
        bytesRead += next->length;
        const std::span<const std::uint8_t> bytes(*area);
        next = WalkSuspArea(bytes.first(std::min<std::size_t>(bytes.size(), next->length)), notes,
                            visit);
    }
}

// Calls visit for every entry of systemUse (after its first skip bytes, the SP's count) and of
// the continuation areas its CE entries point at, in order. The visitor is a template
// argument, not a std::function: a large tree's walk calls it for every entry of every record.
template <typename Visit>
SuspWalkNotes WalkSuspEntries(std::span<const std::uint8_t> systemUse, std::size_t skip,
                              const ContinuationReader& read, Visit&& visit) {
    SuspWalkNotes notes;
    const auto next =
        WalkSuspArea(systemUse.subspan(std::min(skip, systemUse.size())), notes, visit);
    if (next) {
        WalkSuspContinuations(next, read, notes, visit);
    }
    return notes;
}

// The bytes every System Use area skips, from the SP at the start of the System Use area of the
// root's own "." record; none when there is no SP, and the image holds no SUSP entries.
std::optional<std::uint8_t> SuspSkipFromRoot(std::span<const std::uint8_t> rootSystemUse);

// Whether an ER entry declares Rock Ridge.
bool DeclaresRockRidge(const SuspEntry& entry);

}  // namespace nerit
