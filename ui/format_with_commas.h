// Byte counts as the window shows them: decimal digits grouped by three with ','.
#pragma once

#include <cstdint>
#include <string>

namespace nerit::ui {

std::string FormatWithCommas(std::uint64_t value);

}  // namespace nerit::ui
