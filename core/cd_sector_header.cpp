/*
 * Lays down and reads back the first sixteen bytes of a raw sector. WriteCdSync writes the
 * twelve-byte sync pattern and WriteCdHeader writes the address and mode after it, each on its
 * own, so a caller can do either one. ReadCdSyncAndHeader checks that both are present and that
 * the pattern matches before it reads the four header bytes.
 */
#include "core/cd_sector_header.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/cd_sector_layout.h"

namespace nerit {

void WriteCdSync(std::span<std::uint8_t, iso::kRawSectorSize> sector) {
    ByteWriter(sector).WriteBytes(cd::kSyncOffset, cd::kSyncPattern);
}

void WriteCdHeader(std::span<std::uint8_t, iso::kRawSectorSize> sector,
                   const CdSectorHeader& header) {
    ByteWriter writer(sector);
    // Each field is written as one byte, just as given, so any BCD coding of minute, second and
    // frame is the caller's to do.
    writer.Write711(cd::kMinuteOffset, header.address.minute);
    writer.Write711(cd::kSecondOffset, header.address.second);
    writer.Write711(cd::kFrameOffset, header.address.frame);
    writer.Write711(cd::kModeOffset, header.mode);
}

std::optional<CdSectorHeader> ReadCdSyncAndHeader(std::span<const std::uint8_t> bytes) {
    const ByteReader reader(bytes);
    // One check covers the whole span from the sync through the mode byte (offsets 0 to 16), so
    // every later read falls inside the bytes; a shorter span gives none.
    if (!reader.Has(cd::kSyncOffset, cd::kHeaderOffset + cd::kHeaderLength)) {
        return std::nullopt;
    }
    const auto sync = reader.Bytes(cd::kSyncOffset, cd::kSyncLength);
    if (!std::equal(sync.begin(), sync.end(), cd::kSyncPattern.begin(), cd::kSyncPattern.end())) {
        return std::nullopt;
    }
    return CdSectorHeader{{reader.Read711(cd::kMinuteOffset), reader.Read711(cd::kSecondOffset),
                           reader.Read711(cd::kFrameOffset)},
                          reader.Read711(cd::kModeOffset)};
}

}  // namespace nerit
