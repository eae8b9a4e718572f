// What only few nodes have, kept out of line so that the others pay one pointer for it: the
// target of a symbolic link, the numbers of a device, and the extents of a file stored in
// several.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data_extent.h"

namespace nerit {

struct DeviceNumbers {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
};

struct NodeRareParts {
    std::string linkTarget;
    std::optional<DeviceNumbers> device;
    // Empty for a file in one extent; otherwise all of them, the node's own first.
    std::vector<DataExtent> extents;

    bool Empty() const { return linkTarget.empty() && !device && extents.empty(); }
};

}  // namespace nerit
