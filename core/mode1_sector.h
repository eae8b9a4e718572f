// Raw Mode 1 CD-ROM sectors as a CD image holds them: the 2048 bytes of a logical sector with
// sync, address, mode, EDC, zero field and P and Q parity around them.
#pragma once

#include <cstdint>
#include <span>

#include "core/cd_address.h"
#include "core/iso9660.h"

namespace nerit {

// Fills in every field of the sector but its user data, which must already stand at
// cd::kUserDataOffset.
void EncodeMode1Sector(std::span<std::uint8_t, iso::kRawSectorSize> sector,
                       const CdAddress& address);

}  // namespace nerit
