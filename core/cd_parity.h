// The P and Q parity of a raw Mode 1 CD-ROM sector: the Reed-Solomon product code of ECMA-130
// that lets a drive correct damaged bytes. Computed in place over the header, user data, EDC
// and zero fields, which must be filled in first.
#pragma once

#include <cstdint>
#include <span>

#include "core/iso9660.h"

namespace nerit {

void ComputeCdParity(std::span<std::uint8_t, iso::kRawSectorSize> sector);

}  // namespace nerit
