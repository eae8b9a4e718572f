#include "drive/emulated_write_parameters.h"

#include "core/byte_reader.h"

namespace nerit::drive {

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::uint8_t kWriteParametersPage = 0x05;
// The page's two lengths in the multimedia commands' revisions.
constexpr std::uint8_t kPageLength = 0x32;
constexpr std::uint8_t kLongPageLength = 0x36;
constexpr std::uint8_t kTrackAtOnce = 1;
constexpr std::uint8_t kSessionAtOnce = 2;
constexpr std::uint8_t kDataTrackUninterrupted = 4;
constexpr std::uint8_t kDataTrackIncremental = 5;
constexpr std::uint8_t kMode1Block = 8;
constexpr std::uint8_t kNoNextSession = 0;
constexpr std::uint8_t kNoNextSessionPointer = 1;
constexpr std::uint8_t kNextSessionAllowed = 3;
constexpr std::uint8_t kTestWriteBit = 0x10;
// Bits of byte 2 that a track-at-once or session-at-once writer takes: write type, test
// write, link size valid, buffer underrun protection.
constexpr std::uint8_t kKnownByte2Bits = 0x7F;

bool ValidWriteType(std::uint8_t byte2) {
    const std::uint8_t type = byte2 & 0x0F;
    return (byte2 & ~kKnownByte2Bits) == 0 && (type == kTrackAtOnce || type == kSessionAtOnce);
}

bool ValidTrackMode(std::uint8_t byte3) {
    const std::uint8_t mode = byte3 & 0x0F;
    return mode == kDataTrackUninterrupted || mode == kDataTrackIncremental;
}

bool ValidMultisession(std::uint8_t byte3) {
    const std::uint8_t field = byte3 >> 6;
    return field == kNoNextSession || field == kNoNextSessionPointer ||
           field == kNextSessionAllowed;
}

}  // namespace

SenseCode ParseWriteParameters(std::span<const std::uint8_t> list, WriteParameters& parameters) {
    const ByteReader in(list);
    if (!in.Has(0, kHeaderBytes)) {
        return kParameterListLength;
    }
    if (in.Read722(6) != 0) {
        return kInvalidFieldInParameters;
    }
    const std::size_t page = kHeaderBytes;
    if (!in.Has(page, 2) || (in.Read711(page) & 0x3F) != kWriteParametersPage) {
        return kInvalidFieldInParameters;
    }
    const std::uint8_t length = in.Read711(page + 1);
    if (length != kPageLength && length != kLongPageLength) {
        return kInvalidFieldInParameters;
    }
    if (!in.Has(page, 2U + length)) {
        return kParameterListLength;
    }
    const std::uint8_t byte2 = in.Read711(page + 2);
    const std::uint8_t byte3 = in.Read711(page + 3);
    if (!ValidWriteType(byte2) || !ValidTrackMode(byte3) || !ValidMultisession(byte3) ||
        (in.Read711(page + 4) & 0x0F) != kMode1Block) {
        return kInvalidFieldInParameters;
    }
    parameters.testWrite = (byte2 & kTestWriteBit) != 0;
    parameters.multisession = (byte3 >> 6) == kNextSessionAllowed;
    return kNoSense;
}

}  // namespace nerit::drive
