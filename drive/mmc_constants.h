// The numbers of the SCSI primary and multimedia command sets the drive layer speaks: operation
// codes, sense keys and additional sense codes, mode page codes and the reply sizes the
// commands ask for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nerit::drive::mmc {

// Operation codes.
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kRezeroUnit = 0x01;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kStartStopUnit = 0x1B;
inline constexpr std::uint8_t kReadCapacity = 0x25;
inline constexpr std::uint8_t kRead10 = 0x28;
inline constexpr std::uint8_t kWrite10 = 0x2A;
inline constexpr std::uint8_t kSynchronizeCache = 0x35;
inline constexpr std::uint8_t kReadToc = 0x43;
inline constexpr std::uint8_t kReadDiscInformation = 0x51;
inline constexpr std::uint8_t kModeSelect10 = 0x55;
inline constexpr std::uint8_t kModeSense10 = 0x5A;
inline constexpr std::uint8_t kCloseTrackSession = 0x5B;
inline constexpr std::uint8_t kBlank = 0xA1;
inline constexpr std::uint8_t kSetCdSpeed = 0xBB;
inline constexpr std::uint8_t kReadCd = 0xBE;

// Command block lengths.
inline constexpr std::uint32_t kCdb6 = 6;
inline constexpr std::uint32_t kCdb10 = 10;
inline constexpr std::uint32_t kCdb12 = 12;

// Sense keys.
inline constexpr std::uint8_t kNoSense = 0x0;
inline constexpr std::uint8_t kRecoveredError = 0x1;
inline constexpr std::uint8_t kNotReady = 0x2;
inline constexpr std::uint8_t kMediumError = 0x3;
inline constexpr std::uint8_t kHardwareError = 0x4;
inline constexpr std::uint8_t kIllegalRequest = 0x5;
inline constexpr std::uint8_t kUnitAttention = 0x6;
inline constexpr std::uint8_t kDataProtect = 0x7;
inline constexpr std::uint8_t kBlankCheck = 0x8;
inline constexpr std::uint8_t kAbortedCommand = 0xB;

// Additional sense codes the drive layer acts on.
inline constexpr std::uint8_t kAscInvalidOperationCode = 0x20;
inline constexpr std::uint8_t kAscMediumNotPresent = 0x3A;

// Sense data response codes: fixed format (current, deferred) and descriptor format.
inline constexpr std::uint8_t kSenseFixedCurrent = 0x70;
inline constexpr std::uint8_t kSenseFixedDeferred = 0x71;
inline constexpr std::uint8_t kSenseDescriptorCurrent = 0x72;
inline constexpr std::uint8_t kSenseDescriptorDeferred = 0x73;

// Mode pages.
inline constexpr std::uint8_t kCapabilitiesPage = 0x2A;
inline constexpr std::uint8_t kPageCodeMask = 0x3F;
inline constexpr std::size_t kModeHeader10Bytes = 8;

// The write parameters page (05h): its length, and the fields of its bytes 2 (write type, test
// write, buffer underrun protection), 3 (multi-session field in the top two bits, track mode),
// 4 (data block type) and 14 to 15 (audio pause length), counted from the page's start.
inline constexpr std::uint8_t kWriteParametersPage = 0x05;
inline constexpr std::uint8_t kWriteParametersPageLength = 0x32;
inline constexpr std::size_t kWriteTypeOffset = 2;
inline constexpr std::size_t kTrackModeOffset = 3;
inline constexpr std::size_t kDataBlockTypeOffset = 4;
inline constexpr std::size_t kAudioPauseOffset = 14;
inline constexpr std::uint8_t kWriteTypeMask = 0x0F;
inline constexpr std::uint8_t kTrackAtOnce = 0x01;
inline constexpr std::uint8_t kSessionAtOnce = 0x02;
inline constexpr std::uint8_t kTestWriteBit = 0x10;
inline constexpr std::uint8_t kBufferUnderrunFreeBit = 0x40;
inline constexpr std::uint8_t kMultisessionShift = 6;
inline constexpr std::uint8_t kNoNextSession = 0;
inline constexpr std::uint8_t kNoNextSessionPointer = 1;
inline constexpr std::uint8_t kNextSessionAllowed = 3;
inline constexpr std::uint8_t kTrackModeMask = 0x0F;
inline constexpr std::uint8_t kDataTrackUninterrupted = 4;
inline constexpr std::uint8_t kDataTrackIncremental = 5;
inline constexpr std::uint8_t kMode1Block = 8;
inline constexpr std::uint16_t kAudioPauseSectors = 150;

// Fields of the command blocks: MODE SELECT's page format and save pages bits, READ TOC's
// formats and MSF bit, READ CD's user-data-only flag, CLOSE TRACK/SESSION's functions, and
// SET CD SPEED's fastest speed.
inline constexpr std::uint8_t kPageFormatBit = 0x10;
inline constexpr std::uint8_t kSavePagesBit = 0x01;
inline constexpr std::uint8_t kTocFormatSessionInfo = 0x01;
inline constexpr std::uint8_t kTocMsfBit = 0x02;
inline constexpr std::uint8_t kReadCdUserDataOnly = 0x10;
inline constexpr std::uint8_t kCloseTrack = 0x01;
inline constexpr std::uint8_t kCloseSession = 0x02;
inline constexpr std::uint16_t kFastestSpeed = 0xFFFF;

// Reply sizes the commands ask for.
inline constexpr std::size_t kInquiryReplyBytes = 256;
inline constexpr std::uint8_t kInquiryAllocationLength = 0xFF;
inline constexpr std::size_t kInquiryNameOffset = 8;
inline constexpr std::size_t kModeSenseReplyBytes = 256;
inline constexpr std::size_t kDiscInformationReplyBytes = 255;
inline constexpr std::size_t kTocReplyBytes = 200;
inline constexpr std::size_t kTocHeaderBytes = 4;
inline constexpr std::size_t kTocDescriptorBytes = 8;
inline constexpr std::size_t kSessionInfoReplyBytes = 32;

// A logical sector as the program reads and writes it.
inline constexpr std::size_t kSectorBytes = 2048;

}  // namespace nerit::drive::mmc
