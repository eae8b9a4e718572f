// The sector address in a raw CD sector's header: minute, second and frame as two-digit BCD
// bytes, one frame further for every sector, from 00:02:00 on.
#pragma once

#include <cstdint>
#include <optional>

#include "core/cd_sector_layout.h"

namespace nerit {

// A value from 0 to 99 as two BCD digits.
constexpr std::uint8_t ToBcd(std::uint8_t value) {
    return static_cast<std::uint8_t>((value / 10U) << 4U | (value % 10U));
}

// Adds 1 to a two-digit BCD value; 99 becomes 00.
std::uint8_t IncrementBcd(std::uint8_t value);

struct CdAddress {
    std::uint8_t minute = 0;
    std::uint8_t second = ToBcd(cd::kFirstSecond);
    std::uint8_t frame = 0;

    // The address of the sector `index` sectors after the track's first, as that many
    // Advance calls give it.
    static CdAddress OfSector(std::uint64_t index);
    // The address `frames` frames after 00:00:00, minute 99 wrapping to 00.
    static CdAddress AtFrame(std::uint64_t frames);

    // The frames from 00:00:00 to this address; none when a field is no BCD value of its
    // range (minute 00 to 99, second 00 to 59, frame 00 to 74), as a damaged header holds.
    std::optional<std::uint32_t> Frames() const;

    // The next frame: 74 turns to 00 of the next second, 59 seconds to the next minute, and
    // minute 99 to 00.
    void Advance();
};

}  // namespace nerit
