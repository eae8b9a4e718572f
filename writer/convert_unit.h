// How much of an image the image conversions move between two looks at their cancel token.
#pragma once

#include <cstdint>

namespace nerit {

// Logical sectors moved by one unit of work; progress is reported once per unit.
inline constexpr std::uint32_t kConvertUnitSectors = 512;

}  // namespace nerit
