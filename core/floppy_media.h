// The floppy disks a boot image can be read from: 512-byte sectors, and exactly the three
// sizes of the floppy emulations (1.2, 1.44 and 2.88 MB).
#pragma once

#include <cstdint>

#include "core/iso9660.h"

namespace nerit {

inline constexpr std::uint32_t kFloppySectorSize = 512;

constexpr bool IsBootFloppySize(std::uint64_t bytes) {
    return bytes == iso::kBootImage12MB || bytes == iso::kBootImage144MB ||
           bytes == iso::kBootImage288MB;
}

}  // namespace nerit
