// What the replies of the multimedia commands decode into: a track of the table of contents, a
// write speed descriptor, the disc information and the drive's capabilities page.
#pragma once

#include <array>
#include <cstdint>

namespace nerit::drive {

// Control bit of a track descriptor that marks a data track.
inline constexpr std::uint8_t kDataTrackControl = 0x04;

struct CDC_TOC_DESC {
    std::uint8_t adr = 0;
    std::uint8_t control = 0;
    std::uint8_t track = 0;
    std::uint32_t startLba = 0;
    // 0, minute, second, frame of the track's start.
    std::array<std::uint8_t, 4> msf{};

    bool IsData() const { return (control & kDataTrackControl) != 0; }
};

struct CDC_WRITE_SPEED_DESC {
    std::uint8_t rotationControl = 0;
    std::uint16_t speed = 0;  // kB/s
};

struct CDC_DISC_INFO {
    std::uint8_t discStatus = 0;  // 0 empty, 1 incomplete, 2 complete, 3 other
    std::uint8_t lastSessionState = 0;
    std::uint8_t erasable = 0;
    std::uint8_t firstTrack = 0;
    std::uint8_t sessions = 0;
    std::uint8_t firstTrackLastSession = 0;
    std::uint8_t lastTrackLastSession = 0;
    std::uint8_t discType = 0;
    std::uint32_t discId = 0;
    std::array<std::uint8_t, 4> leadInStart{};
    std::array<std::uint8_t, 4> lastLeadOutStart{};
};

struct CDC_CAPABILITIES {
    std::uint8_t readsCdR = 0;
    std::uint8_t readsCdRw = 0;
    std::uint8_t readsMethod2 = 0;
    std::uint8_t writesCdR = 0;
    std::uint8_t writesCdRw = 0;
    std::uint8_t testWrite = 0;
    // Buffer underrun protection ("BURN-Proof" and the like).
    std::uint8_t bufferUnderrunFree = 0;
    std::uint16_t maxReadSpeed = 0;  // kB/s
    std::uint16_t bufferSize = 0;    // KB
    std::uint16_t currentReadSpeed = 0;
    std::uint16_t maxWriteSpeed = 0;
    std::uint16_t currentWriteSpeed = 0;
    std::uint8_t lockSupported = 0;
    std::uint8_t locked = 0;
};

}  // namespace nerit::drive
