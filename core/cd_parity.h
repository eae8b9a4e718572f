// The P and Q parity of a raw Mode 1 or Mode 2 Form 1 CD-ROM sector: the Reed-Solomon product
// code of ECMA-130 that lets a drive correct damaged bytes. Computed in place over everything
// from the header up to the parity, which must be filled in first.
#pragma once

#include <cstdint>
#include <span>

#include "core/iso9660.h"

namespace nerit {

void ComputeCdParity(std::span<std::uint8_t, iso::kRawSectorSize> sector);

// The builds of the computation for the vector instructions this processor has, the widest
// first (ComputeCdParity runs that one) and the portable one last, so each can be checked.
struct CdParityImplementation {
    const char* name;
    void (*compute)(std::span<std::uint8_t, iso::kRawSectorSize> sector);
};
std::span<const CdParityImplementation> CdParityImplementations();

}  // namespace nerit
