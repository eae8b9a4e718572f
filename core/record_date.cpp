#include "core/record_date.h"

#include <cstdio>

#include "platform/utc_clock.h"

namespace nerit {

RecordDate DateFromFileTime(std::int64_t utcSeconds) {
    CalendarTime time = UtcCalendar(utcSeconds);
    if (time.year < 1900) {
        time = CalendarTime{1900, 1, 1, 0, 0, 0};
    } else if (time.year > 2155) {
        time = CalendarTime{2155, 12, 31, 23, 59, 59};
    }
    RecordDate date;
    date.yearsSince1900 = static_cast<std::uint8_t>(time.year - 1900);
    date.month = static_cast<std::uint8_t>(time.month);
    date.day = static_cast<std::uint8_t>(time.day);
    date.hour = static_cast<std::uint8_t>(time.hour);
    date.minute = static_cast<std::uint8_t>(time.minute);
    date.second = static_cast<std::uint8_t>(time.second);
    return date;
}

std::string DateText(const RecordDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", date.yearsSince1900 + 1900,
                  date.month, date.day, date.hour, date.minute);
    return text;
}

}  // namespace nerit
