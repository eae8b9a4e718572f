/*
 * Groups the decimal digits of a number in threes from the right, e.g. 1234567 gives "1,234,567".
 */
#include "ui/format_with_commas.h"

namespace nerit::ui {

std::string FormatWithCommas(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit from which a multiple of three digits remain; in "1234"
        // that is before the '2'.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

}  // namespace nerit::ui
