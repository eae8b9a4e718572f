// Path tables (ECMA-119 9.4) as a save writes them (BuildPathTable): the table of one hierarchy,
// its records by level and, within a level, in the order of the walk, in either byte order.
#pragma once

#include <cstdint>
#include <vector>

#include "writer/output_control.h"

namespace nerit {

// Type L holds its numbers little-endian, type M big-endian; readers pick the one that suits
// them, so both must say the same.
enum class PathTableType : std::uint8_t { kL, kM };

std::vector<std::uint8_t> BuildPathTable(const PathTableLevels& levels, PathTableType type);

}  // namespace nerit
