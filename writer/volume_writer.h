// Writing the volume of a save, after the system area: the tree, the path tables, the boot
// data, then the descriptor set from sector 16, last, so the image never points at a
// half-written tree.
#pragma once

#include <cstdint>

#include "core/result_code.h"

namespace nerit {

class NeritOuputControl;

// volumeSectors gets the volume space size (the end of the highest extent in use).
ResultCode WriteVolume(NeritOuputControl& out, std::uint32_t& volumeSectors);

}  // namespace nerit
