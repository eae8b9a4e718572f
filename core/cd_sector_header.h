// The sync field and header that every raw CD-ROM data sector begins with, written alike for
// each sector mode, and read back to learn a stored sector's address and mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/cd_address.h"
#include "core/iso9660.h"

namespace nerit {

struct CdSectorHeader {
    CdAddress address;
    std::uint8_t mode = 0;
};

void WriteCdSync(std::span<std::uint8_t, iso::kRawSectorSize> sector);
void WriteCdHeader(std::span<std::uint8_t, iso::kRawSectorSize> sector,
                   const CdSectorHeader& header);

// The header of bytes that begin with the sync field; none when they do not.
std::optional<CdSectorHeader> ReadCdSyncAndHeader(std::span<const std::uint8_t> bytes);

}  // namespace nerit
