// One SCSI command as the drive layer carries it to a drive, whatever the access path: the
// command descriptor block, the data and its direction, the sense bytes the drive answers with,
// and the completion status the path reports.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace nerit::drive {

// Every command waits this long for its drive, in seconds: a blank or a close of a session
// takes minutes.
inline constexpr std::uint32_t kCommandTimeoutSeconds = 7200;
inline constexpr std::uint32_t kCommandRecordSize = 52;
inline constexpr std::size_t kSenseBytes = 18;
inline constexpr std::size_t kMaxCdbBytes = 16;

// Completion statuses a path reports; bits 40h and 80h are flags on top of them.
inline constexpr std::uint32_t kStatusCompleted = 0x01;
inline constexpr std::uint32_t kStatusDataOverUnderrun = 0x12;
inline constexpr std::uint32_t kStatusFlags = 0x40 | 0x80;

enum class CdcDirection : std::uint32_t {
    kFromDrive = 0,
    // Data to the drive, and also the direction of commands without data.
    kToDrive = 1,
};

struct CDC_COMMAND {
    std::uint32_t size = kCommandRecordSize;
    std::uint32_t status = 0;
    std::uint32_t timeout = kCommandTimeoutSeconds;
    CdcDirection direction = CdcDirection::kToDrive;
    // The bytes the drive fills (kFromDrive) or reads (kToDrive); empty without data.
    std::span<std::uint8_t> dataIn;
    std::span<const std::uint8_t> dataOut;
    // 18 when the command asks for sense data, else 0.
    std::uint32_t senseLength = 0;
    std::array<std::uint8_t, kSenseBytes> sense{};
    std::uint32_t cdbLength = 0;
    std::array<std::uint8_t, kMaxCdbBytes> cdb{};

    std::uint32_t DataLength() const {
        return static_cast<std::uint32_t>(direction == CdcDirection::kFromDrive ? dataIn.size()
                                                                                : dataOut.size());
    }
};

}  // namespace nerit::drive
