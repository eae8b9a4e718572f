#include "core/rock_ridge_time.h"

#include <algorithm>
#include <chrono>

#include "core/rock_ridge_format.h"

namespace nerit {

namespace {

// Offsets from GMT are counted in 15-minute steps, from -12 to +13 hours.
constexpr int kOffsetStepSeconds = 15 * 60;
constexpr int kMinOffsetSteps = -48;
constexpr int kMaxOffsetSteps = 52;

struct TimeFields {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    std::uint8_t hundredths = 0;
    std::uint8_t offsetByte = 0;
};

std::optional<RockRidgeTime> ToTime(const TimeFields& fields) {
    using namespace std::chrono;
    const year_month_day date{year{fields.year}, month{fields.month}, day{fields.day}};
    if (!date.ok() || fields.hour > 23 || fields.minute > 59 || fields.second > 59 ||
        fields.hundredths > 99) {
        return std::nullopt;
    }
    int offsetSteps = static_cast<std::int8_t>(fields.offsetByte);
    if (offsetSteps < kMinOffsetSteps || offsetSteps > kMaxOffsetSteps) {
        offsetSteps = 0;
    }
    const sys_seconds local =
        sys_days{date} + hours{fields.hour} + minutes{fields.minute} + seconds{fields.second};
    return RockRidgeTime{local.time_since_epoch().count() - offsetSteps * kOffsetStepSeconds,
                         fields.hundredths};
}

// The value of count decimal digits, none when one is not a digit.
std::optional<unsigned> Digits(std::span<const std::uint8_t> bytes, std::size_t at,
                               std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (bytes[i] - '0');
    }
    return value;
}

// The "not specified" value: zero bytes in the short form, zero digits (or bytes) in the long.
bool Unspecified(std::span<const std::uint8_t> bytes, std::uint8_t zero) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [zero](std::uint8_t byte) { return byte == 0 || byte == zero; });
}

}  // namespace

std::optional<RockRidgeTime> DecodeShortTime(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < rrip::kShortTimeLength ||
        Unspecified(bytes.first(rrip::kShortTimeLength), 0)) {
        return std::nullopt;
    }
    // Seven single-byte fields, all inside the length checked above: read in place, as every
    // record of a large tree carries a few of these.
    TimeFields fields;
    fields.year = 1900 + bytes[0];
    fields.month = bytes[1];
    fields.day = bytes[2];
    fields.hour = bytes[3];
    fields.minute = bytes[4];
    fields.second = bytes[5];
    fields.offsetByte = bytes[6];
    return ToTime(fields);
}

std::optional<RockRidgeTime> DecodeLongTime(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < rrip::kLongTimeLength ||
        Unspecified(bytes.first(rrip::kLongTimeLength - 1), '0')) {
        return std::nullopt;
    }
    // Year, month, day, hour, minute, second and hundredths as digits, then the offset.
    static constexpr std::size_t kWidths[] = {4, 2, 2, 2, 2, 2, 2};
    unsigned values[std::size(kWidths)] = {};
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(kWidths); ++i) {
        const std::optional<unsigned> value = Digits(bytes, at, kWidths[i]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
        at += kWidths[i];
    }
    TimeFields fields{
        static_cast<int>(values[0]),          values[1], values[2], values[3], values[4], values[5],
        static_cast<std::uint8_t>(values[6]), bytes[at]};
    return ToTime(fields);
}

}  // namespace nerit
