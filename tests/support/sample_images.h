// Ready-made small images for the core's tests, built with ImageBuilder.
#pragma once

#include <vector>

#include "tests/support/image_builder.h"

namespace nerit::test {

// Sector 16 primary, 17 terminator, 18 the root directory holding `entries`; `sectors` long.
inline constexpr std::uint32_t kRootSector = 18;
ImageBuilder PlainImage(const std::vector<DirRecord>& entries, std::uint32_t sectors = 64);

// 16 primary (its root at 20, empty), 17 Joliet supplementary, 18 terminator, 19 the Joliet
// root holding `entries`, 20 the primary root; `sectors` long.
inline constexpr std::uint32_t kJolietRootSector = 19;
ImageBuilder JolietImage(const std::vector<DirRecord>& entries, std::uint32_t sectors = 64);

}  // namespace nerit::test
