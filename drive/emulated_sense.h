// The answers an emulated drive gives to a command it refuses: sense key, additional sense code
// and qualifier, as fixed-format sense data carries them.
#pragma once

#include <array>
#include <cstdint>

#include "drive/cdc_command.h"

namespace nerit::drive {

struct SenseCode {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;

    bool operator==(const SenseCode&) const = default;
};

inline constexpr SenseCode kNoSense{};
inline constexpr SenseCode kNoMedium{0x02, 0x3A, 0x00};
inline constexpr SenseCode kNotReady{0x02, 0x04, 0x00};
inline constexpr SenseCode kReadError{0x03, 0x11, 0x00};
inline constexpr SenseCode kWriteError{0x03, 0x0C, 0x00};
inline constexpr SenseCode kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr SenseCode kAddressOutOfRange{0x05, 0x21, 0x00};
inline constexpr SenseCode kInvalidWriteAddress{0x05, 0x21, 0x02};
inline constexpr SenseCode kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr SenseCode kParameterListLength{0x05, 0x1A, 0x00};
inline constexpr SenseCode kInvalidFieldInParameters{0x05, 0x26, 0x00};
inline constexpr SenseCode kIncompatibleMedium{0x05, 0x30, 0x00};
inline constexpr SenseCode kIllegalModeForTrack{0x05, 0x64, 0x00};
inline constexpr SenseCode kMediumChanged{0x06, 0x28, 0x00};

// Fixed-format (70h) sense data of 18 bytes.
std::array<std::uint8_t, kSenseBytes> FixedSense(SenseCode code);

}  // namespace nerit::drive
