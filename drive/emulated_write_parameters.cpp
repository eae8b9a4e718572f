/*
 * Checks a MODE SELECT(10) parameter list that carries the write parameters page, then copies its
 * test write and multisession choices into WriteParameters. ParseWriteParameters checks in a fixed
 * order: the header's length, a zero block descriptor length, the page code and length, that the
 * whole page is present, and then each field through the helpers. It returns the first refusal's
 * sense code. The two parameters are written only after every check passes, so a refused list
 * leaves them as they were.
 */
#include "drive/emulated_write_parameters.h"

#include "core/byte_reader.h"
#include "drive/mmc_constants.h"

namespace nerit::drive {

namespace {

using mmc::kDataBlockTypeOffset;
using mmc::kTrackModeOffset;
using mmc::kWriteTypeOffset;

// The page's two lengths in the multimedia commands' revisions.
constexpr std::uint8_t kLongPageLength = 0x36;
// Bits of byte 2 that a track-at-once or session-at-once writer takes: write type, test
// write, link size valid, buffer underrun protection.
constexpr std::uint8_t kKnownByte2Bits = 0x7F;

// Bit 7 must be clear, and the low nibble must be track-at-once (1) or session-at-once (2). For
// example, 0x51 is type 1 with the test write and underrun protection bits set, and is accepted.
bool ValidWriteType(std::uint8_t byte2) {
    const std::uint8_t type = byte2 & mmc::kWriteTypeMask;
    return (byte2 & ~kKnownByte2Bits) == 0 &&
           (type == mmc::kTrackAtOnce || type == mmc::kSessionAtOnce);
}

bool ValidTrackMode(std::uint8_t byte3) {
    const std::uint8_t mode = byte3 & mmc::kTrackModeMask;
    return mode == mmc::kDataTrackUninterrupted || mode == mmc::kDataTrackIncremental;
}

// The top two bits of byte 3, where 2 is the one refused value. For example, 0xC4 gives field 3
// (next session allowed) and track mode 4.
bool ValidMultisession(std::uint8_t byte3) {
    const std::uint8_t field = byte3 >> mmc::kMultisessionShift;
    return field == mmc::kNoNextSession || field == mmc::kNoNextSessionPointer ||
           field == mmc::kNextSessionAllowed;
}

// A drive refuses what it cannot do rather than burn without it.
bool Offered(std::uint8_t byte2, const EmulatedWriterFeatures& writer) {
    return (writer.testWrite || (byte2 & mmc::kTestWriteBit) == 0) &&
           (writer.bufferUnderrunFree || (byte2 & mmc::kBufferUnderrunFreeBit) == 0);
}

}  // namespace

SenseCode ParseWriteParameters(std::span<const std::uint8_t> list,
                               const EmulatedWriterFeatures& writer, WriteParameters& parameters) {
    const ByteReader in(list);
    if (!in.Has(0, mmc::kModeHeader10Bytes)) {
        return kParameterListLength;
    }
    // Header bytes 6 to 7 hold the block descriptor length; the list must carry none, so the page
    // starts right after the 8-byte header.
    if (in.Read722(6) != 0) {
        return kInvalidFieldInParameters;
    }
    const std::size_t page = mmc::kModeHeader10Bytes;
    if (!in.Has(page, 2) || (in.Read711(page) & mmc::kPageCodeMask) != mmc::kWriteParametersPage) {
        return kInvalidFieldInParameters;
    }
    const std::uint8_t length = in.Read711(page + 1);
    if (length != mmc::kWriteParametersPageLength && length != kLongPageLength) {
        return kInvalidFieldInParameters;
    }
    // The page's two header bytes plus its stated length must all lie in the list. For example, 2
    // + 0x32 = 52 bytes from offset 8 gives 60 bytes in all.
    if (!in.Has(page, 2U + length)) {
        return kParameterListLength;
    }
    const std::uint8_t byte2 = in.Read711(page + kWriteTypeOffset);
    const std::uint8_t byte3 = in.Read711(page + kTrackModeOffset);
    // Only the low nibble of the data block type is compared, and it must be 8 (Mode 1).
    if (!ValidWriteType(byte2) || !ValidTrackMode(byte3) || !ValidMultisession(byte3) ||
        (in.Read711(page + kDataBlockTypeOffset) & 0x0F) != mmc::kMode1Block ||
        !Offered(byte2, writer)) {
        return kInvalidFieldInParameters;
    }
    parameters.testWrite = (byte2 & mmc::kTestWriteBit) != 0;
    parameters.multisession = (byte3 >> mmc::kMultisessionShift) == mmc::kNextSessionAllowed;
    return kNoSense;
}

}  // namespace nerit::drive
