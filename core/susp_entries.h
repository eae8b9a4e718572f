// The walk over the System Use Sharing Protocol entries of one directory record: its System Use
// area, then the continuation areas CE points at, read through the caller and bounded in count
// and size, so that hostile chains and loops end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nerit {

// One entry, its four header bytes included, so that field offsets count from its start.
struct SuspEntry {
    std::span<const std::uint8_t> bytes;

    bool Is(std::string_view signature) const;
    // The two signature characters; empty when the bytes are too few to hold them.
    std::string_view Signature() const;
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

// Calls visit for every entry of systemUse (after its first skip bytes, the SP's count) and of
// the continuation areas its CE entries point at, in order. An area ends at its end, at ST, at
// padding (a zero byte where a signature begins) or at an entry that does not fit.
SuspWalkNotes WalkSuspEntries(std::span<const std::uint8_t> systemUse, std::size_t skip,
                              const ContinuationReader& read,
                              const std::function<void(const SuspEntry&)>& visit);

// The bytes every System Use area skips, from the SP at the start of the System Use area of the
// root's own "." record; none when there is no SP, and the image holds no SUSP entries.
std::optional<std::uint8_t> SuspSkipFromRoot(std::span<const std::uint8_t> rootSystemUse);

// Whether an ER entry declares Rock Ridge.
bool DeclaresRockRidge(const SuspEntry& entry);

}  // namespace nerit
