// The six date bytes of a directory record (ECMA-119 9.1.5, without the GMT offset) and the
// conversions to and from file times and display text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nerit {

struct RecordDate {
    std::uint8_t yearsSince1900 = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    bool operator==(const RecordDate&) const = default;
};

// A UTC time in seconds since 1970 -> record date, with no time-zone conversion. Years
// outside 1900..2155, which the record cannot hold, are clamped to that range.
RecordDate DateFromFileTime(std::int64_t utcSeconds);
// "%d-%02d-%02d %02d:%02d": year, month, day, hour, minute.
std::string DateText(const RecordDate& date);
// The same text written into a buffer of at least kMaxDateText bytes, without allocating;
// returns its length (16, or more for fields beyond their calendar range).
inline constexpr std::size_t kMaxDateText = 24;
std::size_t FormatDateText(const RecordDate& date, char* out);

}  // namespace nerit
