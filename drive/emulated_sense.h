// The answers an emulated drive gives to a command it refuses: sense key, additional sense code
// and qualifier, as fixed-format sense data carries them.
#pragma once

#include <array>
#include <cstdint>

#include "drive/cdc_command.h"
#include "drive/mmc_constants.h"

namespace nerit::drive {

struct SenseCode {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;

    bool operator==(const SenseCode&) const = default;
};

inline constexpr SenseCode kNoSense{};
inline constexpr SenseCode kNoMedium{mmc::kNotReady, mmc::kAscMediumNotPresent, 0x00};
inline constexpr SenseCode kNotReady{mmc::kNotReady, 0x04, 0x00};
inline constexpr SenseCode kReadError{mmc::kMediumError, 0x11, 0x00};
inline constexpr SenseCode kWriteError{mmc::kMediumError, 0x0C, 0x00};
inline constexpr SenseCode kInvalidOpcode{mmc::kIllegalRequest, mmc::kAscInvalidOperationCode,
                                          0x00};
inline constexpr SenseCode kAddressOutOfRange{mmc::kIllegalRequest, 0x21, 0x00};
inline constexpr SenseCode kInvalidWriteAddress{mmc::kIllegalRequest, 0x21, 0x02};
inline constexpr SenseCode kInvalidFieldInCdb{mmc::kIllegalRequest, 0x24, 0x00};
inline constexpr SenseCode kParameterListLength{mmc::kIllegalRequest, 0x1A, 0x00};
inline constexpr SenseCode kInvalidFieldInParameters{mmc::kIllegalRequest, 0x26, 0x00};
inline constexpr SenseCode kIncompatibleMedium{mmc::kIllegalRequest, 0x30, 0x00};
inline constexpr SenseCode kIllegalModeForTrack{mmc::kIllegalRequest, 0x64, 0x00};
inline constexpr SenseCode kMediumChanged{mmc::kUnitAttention, 0x28, 0x00};

// Fixed-format (70h) sense data of 18 bytes.
std::array<std::uint8_t, kSenseBytes> FixedSense(SenseCode code);

}  // namespace nerit::drive
