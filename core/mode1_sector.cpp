/*
 * Puts the sync, header, EDC, zero field and parity around a Mode 1 sector's user data, in the
 * order its checks need.
 */
#include "core/mode1_sector.h"

#include "core/byte_writer.h"
#include "core/cd_edc.h"
#include "core/cd_parity.h"
#include "core/cd_sector_header.h"
#include "core/cd_sector_layout.h"

namespace nerit {

void EncodeMode1Sector(std::span<std::uint8_t, iso::kRawSectorSize> sector,
                       const CdAddress& address) {
    WriteCdSync(sector);
    WriteCdHeader(sector, {address, cd::kMode1});
    ByteWriter writer(sector);
    // The EDC covers every byte before it, sync and header included, so those go first; parity
    // comes last because it covers the EDC and zero field.
    writer.Write731(cd::kEdcOffset, CdEdc(sector.first(cd::kEdcOffset)));
    writer.Fill(cd::kZeroOffset, cd::kZeroLength, 0);
    ComputeCdParity(sector);
}

}  // namespace nerit
