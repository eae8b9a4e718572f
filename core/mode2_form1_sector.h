// Raw Mode 2 Form 1 (CD-ROM XA) sectors as a CD image holds them: the 2048 bytes of a logical
// sector with sync, address, subheader, EDC and P and Q parity around them.
#pragma once

#include <cstdint>
#include <span>

#include "core/cd_address.h"
#include "core/cd_sector_layout.h"
#include "core/iso9660.h"

namespace nerit {

// Fills in every field of the sector but its user data, which must already stand at
// cd::kForm1UserDataOffset; the subheader goes into both its places.
void EncodeMode2Form1Sector(std::span<std::uint8_t, iso::kRawSectorSize> sector,
                            const CdAddress& address, const cd::Subheader& subheader);

}  // namespace nerit
