/*
 * Builds the 18-byte fixed-format sense data an emulated drive returns, filling response code,
 * sense key, additional length, code and qualifier into a zeroed array.
 */
#include "drive/emulated_sense.h"

#include "core/byte_writer.h"

namespace nerit::drive {

namespace {

// The bytes after byte 7 of 18-byte sense data.
constexpr std::uint8_t kAdditionalLength = kSenseBytes - 8;

}  // namespace

std::array<std::uint8_t, kSenseBytes> FixedSense(SenseCode code) {
    std::array<std::uint8_t, kSenseBytes> sense{};
    // kNoSense leaves all 18 bytes zero, response code included.
    if (code == kNoSense) {
        return sense;
    }
    ByteWriter out(sense);
    out.Write711(0, mmc::kSenseFixedCurrent);
    out.Write711(2, code.key);
    out.Write711(7, kAdditionalLength);
    out.Write711(12, code.asc);
    out.Write711(13, code.ascq);
    return sense;
}

}  // namespace nerit::drive
