/*
 * Reads the system clock as whole seconds, and splits a count of seconds into UTC calendar fields
 * with the chrono calendar types.
 */
#include "platform/utc_clock.h"

#include <chrono>

namespace nerit {

std::int64_t UtcNowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

CalendarTime UtcCalendar(std::int64_t utcSeconds) {
    using namespace std::chrono;
    const sys_seconds moment{seconds{utcSeconds}};
    // floor, not truncation, so times before 1970 keep a non-negative time of day: -1 gives
    // 1969-12-31 23:59:59.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{moment - day};
    CalendarTime calendar;
    calendar.year = static_cast<int>(date.year());
    calendar.month = static_cast<int>(static_cast<unsigned>(date.month()));
    calendar.day = static_cast<int>(static_cast<unsigned>(date.day()));
    calendar.hour = static_cast<int>(time.hours().count());
    calendar.minute = static_cast<int>(time.minutes().count());
    calendar.second = static_cast<int>(time.seconds().count());
    return calendar;
}

}  // namespace nerit
