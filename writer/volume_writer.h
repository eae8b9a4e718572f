// Writing the volume of a save, after the system area: the tree, the path tables, the boot
// data, then the descriptor set from sector 16, last, so the image never points at a
// half-written tree.
#pragma once

#include <cstdint>
#include <functional>

#include "core/result_code.h"

namespace nerit {

class NeritOuputControl;

// volumeSectors gets the volume space size: the end of the highest extent in use or kept.
// beforeDescriptors runs once everything else is written; the descriptors follow only when it
// succeeds (an in-place save makes the new tree durable there and lets the old one go).
ResultCode WriteVolume(NeritOuputControl& out, std::uint32_t& volumeSectors,
                       const std::function<ResultCode()>& beforeDescriptors = {});

}  // namespace nerit
