#include "core/mode2_form1_sector.h"

#include "core/byte_writer.h"
#include "core/cd_edc.h"
#include "core/cd_parity.h"
#include "core/cd_sector_header.h"

namespace nerit {

void EncodeMode2Form1Sector(std::span<std::uint8_t, iso::kRawSectorSize> sector,
                            const CdAddress& address, const cd::Subheader& subheader) {
    WriteCdSync(sector);
    ByteWriter writer(sector);
    writer.WriteBytes(cd::kSubheaderOffset, subheader);
    writer.WriteBytes(cd::kSubheaderCopyOffset, subheader);
    writer.Write731(
        cd::kForm1EdcOffset,
        CdEdc(sector.subspan(cd::kSubheaderOffset, cd::kForm1EdcOffset - cd::kSubheaderOffset)));
    // The parity leaves the address out, so that a sector keeps its parity wherever it is
    // placed: the header counts as zeros, and is written after.
    writer.Fill(cd::kHeaderOffset, cd::kHeaderLength, 0);
    ComputeCdParity(sector);
    WriteCdHeader(sector, {address, cd::kMode2});
}

}  // namespace nerit
