// The ten characters ls shows for a POSIX mode: the kind, then owner, group and other rights
// with the set-user-ID, set-group-ID and sticky bits in their places.
#pragma once

#include <cstdint>
#include <string>

namespace nerit {

std::string ModeText(std::uint32_t mode);

}  // namespace nerit
