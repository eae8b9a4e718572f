// Path tables (ECMA-119 9.4) as a save writes them (BuildPathTable): the little-endian table
// of one hierarchy, its records by level and, within a level, in the order of the walk.
#pragma once

#include <cstdint>
#include <vector>

#include "writer/output_control.h"

namespace nerit {

std::vector<std::uint8_t> BuildPathTable(const PathTableLevels& levels);

}  // namespace nerit
