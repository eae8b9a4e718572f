// The current time in UTC, as calendar fields and as seconds since 1970.
#pragma once

#include <cstdint>

namespace nerit {

struct CalendarTime {
    int year = 1970;  // full year
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

std::int64_t UtcNowSeconds();
CalendarTime UtcCalendar(std::int64_t utcSeconds);

}  // namespace nerit
