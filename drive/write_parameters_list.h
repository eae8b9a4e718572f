// The parameter list of MODE SELECT(10) that a burn sends before writing and before closing
// the session: the write parameters page for one data track written track-at-once, Mode 1,
// with the disc left open for a later session.
#pragma once

#include <array>
#include <cstdint>

#include "drive/mmc_constants.h"

namespace nerit::drive {

// The 8-byte mode parameter header and the page of its length.
inline constexpr std::size_t kWriteParametersListBytes =
    mmc::kModeHeader10Bytes + 2 + mmc::kWriteParametersPageLength;

std::array<std::uint8_t, kWriteParametersListBytes> WriteParametersList(bool testWrite,
                                                                        bool bufferUnderrunFree);

}  // namespace nerit::drive
