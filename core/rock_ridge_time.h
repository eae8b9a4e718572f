// The two forms a Rock Ridge time is stored in (the 7 bytes of a directory record's date and the
// 17 of a volume descriptor's) as UTC seconds since 1970.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nerit {

struct RockRidgeTime {
    std::int64_t utcSeconds = 0;
    std::uint8_t hundredths = 0;  // only the 17-byte form has them

    bool operator==(const RockRidgeTime&) const = default;
};

// None for the "not specified" value (all zeros) and for dates no calendar has; an offset from
// GMT beyond what time zones use is taken as none.
std::optional<RockRidgeTime> DecodeShortTime(std::span<const std::uint8_t> bytes);
std::optional<RockRidgeTime> DecodeLongTime(std::span<const std::uint8_t> bytes);

}  // namespace nerit
