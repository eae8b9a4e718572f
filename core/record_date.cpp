/*
 * Converts a UTC file time to the six bytes of a record date and formats such a date as
 * "year-month-day hour:minute" text. FormatDateText writes into the caller's buffer without
 * allocating, and DateText wraps it in a string.
 */
#include "core/record_date.h"

#include "platform/utc_clock.h"

namespace nerit {

RecordDate DateFromFileTime(std::int64_t utcSeconds) {
    CalendarTime time = UtcCalendar(utcSeconds);
    // yearsSince1900 is one byte, so only 1900..2155 fit; a time outside that range moves to the
    // first or last second of the range as a whole, not just its year.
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

namespace {

// Two decimal digits for every value below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// At least two decimal digits of a value below 1000.
char* PutTwoOrThree(char* out, unsigned value) {
    if (value >= 100) {
        *out++ = static_cast<char>('0' + value / 100);
        value %= 100;
    }
    *out++ = kDigitPairs[2 * value];
    *out++ = kDigitPairs[2 * value + 1];
    return out;
}

}  // namespace

std::size_t FormatDateText(const RecordDate& date, char* out) {
    const unsigned year = date.yearsSince1900 + 1900U;
    // The year goes out as two halves of at least two digits each: 2024 becomes "20" then "24",
    // and 1905 keeps its zero as "19" then "05".
    char* end = PutTwoOrThree(out, year / 100);
    end = PutTwoOrThree(end, year % 100);
    *end++ = '-';
    end = PutTwoOrThree(end, date.month);
    *end++ = '-';
    end = PutTwoOrThree(end, date.day);
    *end++ = ' ';
    end = PutTwoOrThree(end, date.hour);
    *end++ = ':';
    end = PutTwoOrThree(end, date.minute);
    // Seconds are not written. In calendar range the text is 16 characters; a field of 100 or more
    // takes a third digit, for at most 20 characters in all.
    return static_cast<std::size_t>(end - out);
}

std::string DateText(const RecordDate& date) {
    char text[kMaxDateText];
    return std::string(text, FormatDateText(date, text));
}

}  // namespace nerit
