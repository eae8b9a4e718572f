#include "core/cd_address.h"

namespace nerit {

namespace {

constexpr std::uint8_t kLowDigit = 0x0F;
constexpr std::uint8_t kHighDigit = 0xF0;
constexpr std::uint8_t kHighOne = 0x10;
constexpr std::uint8_t kHighTen = 0xA0;

}  // namespace

std::uint8_t IncrementBcd(std::uint8_t value) {
    if ((value & kLowDigit) < 9) {
        return static_cast<std::uint8_t>(value + 1);
    }
    const auto high = static_cast<std::uint8_t>((value & kHighDigit) + kHighOne);
    return high == kHighTen ? std::uint8_t{0} : high;
}

CdAddress CdAddress::OfSector(std::uint64_t index) {
    constexpr std::uint64_t kFramesPerMinute =
        std::uint64_t{cd::kFramesPerSecond} * cd::kSecondsPerMinute;
    constexpr std::uint64_t kMinutesShown = 100;
    const std::uint64_t frames = index + std::uint64_t{cd::kFirstSecond} * cd::kFramesPerSecond;
    return {ToBcd(static_cast<std::uint8_t>(frames / kFramesPerMinute % kMinutesShown)),
            ToBcd(static_cast<std::uint8_t>(frames / cd::kFramesPerSecond % cd::kSecondsPerMinute)),
            ToBcd(static_cast<std::uint8_t>(frames % cd::kFramesPerSecond))};
}

void CdAddress::Advance() {
    frame = IncrementBcd(frame);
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
