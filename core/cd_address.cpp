/*
 * Converts between sector indexes, frame counts and CD minute-second-frame addresses held as
 * two-digit BCD bytes. AtFrame splits a frame count into the three fields, Frames sums them back
 * and rejects bad BCD, and Advance steps an address by one frame with carries.
 */
#include "core/cd_address.h"

namespace nerit {

namespace {

constexpr std::uint8_t kLowDigit = 0x0F;
constexpr std::uint8_t kHighDigit = 0xF0;
constexpr std::uint8_t kHighOne = 0x10;
constexpr std::uint8_t kHighTen = 0xA0;
constexpr std::uint64_t kFramesPerMinute =
    std::uint64_t{cd::kFramesPerSecond} * cd::kSecondsPerMinute;
constexpr std::uint64_t kMinutesShown = 100;

// The value of two BCD digits below `limit`; none for anything else.
std::optional<std::uint32_t> FromBcd(std::uint8_t bcd, std::uint32_t limit) {
    const std::uint32_t high = bcd >> 4U;
    const std::uint32_t low = bcd & kLowDigit;
    // 0x59 below 60 gives 59; 0x5A fails on its low digit, and 0x60 below 60 fails the limit.
    if (high > 9 || low > 9 || high * 10 + low >= limit) {
        return std::nullopt;
    }
    return high * 10 + low;
}

}  // namespace

std::uint8_t IncrementBcd(std::uint8_t value) {
    if ((value & kLowDigit) < 9) {
        return static_cast<std::uint8_t>(value + 1);
    }
    // At a low digit of 9 the tens digit steps and the units reset: 0x09 becomes 0x10, and 0x99
    // reaches 0xA0, which wraps to 0.
    const auto high = static_cast<std::uint8_t>((value & kHighDigit) + kHighOne);
    return high == kHighTen ? std::uint8_t{0} : high;
}

CdAddress CdAddress::OfSector(std::uint64_t index) {
    return AtFrame(index + std::uint64_t{cd::kFirstSecond} * cd::kFramesPerSecond);
}

CdAddress CdAddress::AtFrame(std::uint64_t frames) {
    // Minutes wrap at 100 because only two BCD digits hold them.
    return {ToBcd(static_cast<std::uint8_t>(frames / kFramesPerMinute % kMinutesShown)),
            ToBcd(static_cast<std::uint8_t>(frames / cd::kFramesPerSecond % cd::kSecondsPerMinute)),
            ToBcd(static_cast<std::uint8_t>(frames % cd::kFramesPerSecond))};
}

std::optional<std::uint32_t> CdAddress::Frames() const {
    const auto minutes = FromBcd(minute, kMinutesShown);
    const auto seconds = FromBcd(second, cd::kSecondsPerMinute);
    const auto frames = FromBcd(frame, cd::kFramesPerSecond);
    if (!minutes || !seconds || !frames) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*minutes * kFramesPerMinute +
                                      *seconds * cd::kFramesPerSecond + *frames);
}

void CdAddress::Advance() {
    frame = IncrementBcd(frame);
    // The frame carries into the second when it reaches the per-second count, and the second into
    // the minute likewise.
    if (frame != ToBcd(cd::kFramesPerSecond)) {
        return;
    }
    frame = 0;
    second = IncrementBcd(second);
    if (second != ToBcd(cd::kSecondsPerMinute)) {
        return;
    }
    second = 0;
    minute = IncrementBcd(minute);
}

}  // namespace nerit
