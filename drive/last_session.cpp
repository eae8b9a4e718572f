#include "drive/last_session.h"

#include <vector>

#include "core/byte_reader.h"
#include "drive/mmc_commands.h"

namespace nerit::drive {

namespace {

// READ TOC format 1: data length, first track of the last complete session and its start.
constexpr std::size_t kSessionDataLength = 0;
constexpr std::uint16_t kMinSessionDataLength = 10;
constexpr std::size_t kSessionFirstTrack = 6;
constexpr std::size_t kSessionStartLba = 8;

}  // namespace

LastSession FindLastSession(CDC_HANDLE1& drive, std::size_t trackCount) {
    const std::vector<std::uint8_t> reply = ReadSessionInfo(drive, 1);
    const ByteReader reader(reply);
    if (reply.empty() || reader.Read722(kSessionDataLength) < kMinSessionDataLength) {
        return {};
    }
    const std::uint32_t track = reader.Read711(kSessionFirstTrack);
    if (track == 0 || track - 1 >= trackCount) {
        return {};
    }
    return {reader.Read732(kSessionStartLba) + iso::kFirstDescriptorSector, track};
}

}  // namespace nerit::drive
