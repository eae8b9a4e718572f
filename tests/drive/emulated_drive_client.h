// Sends hand-made command blocks to an emulated drive's transport and keeps what it answers:
// the data, and the sense key, code and qualifier.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "drive/emulated_sense.h"
#include "drive/scsi_transport.h"
#include "tests/support/image_builder.h"

namespace nerit::test {

struct DriveAnswer {
    bool delivered = false;
    drive::SenseCode sense;
    Bytes data;
};

// Bytes a reply buffer starts with, to see which ones the drive filled.
inline constexpr std::uint8_t kUntouched = 0xEE;

DriveAnswer SendIn(drive::ScsiTransport& drive, std::initializer_list<std::uint8_t> cdb,
                   std::size_t length);
DriveAnswer SendOut(drive::ScsiTransport& drive, std::initializer_list<std::uint8_t> cdb,
                    const Bytes& data = {});

// READ CD of count sectors from lba (expected type in byte 1), user data only.
DriveAnswer ReadCd(drive::ScsiTransport& drive, std::uint32_t lba, std::uint32_t count,
                   std::uint8_t expectedType = 0, std::size_t sectorBytes = 2048);
DriveAnswer Write10(drive::ScsiTransport& drive, std::uint32_t lba, const Bytes& data);
// MODE SELECT(10) of a write parameters page.
DriveAnswer SelectWriteParameters(drive::ScsiTransport& drive, const Bytes& page);
// A write parameters page: track-at-once, data mode 4, Mode 1 blocks, as asked.
Bytes WriteParametersPage(bool testWrite, bool multisession);

std::unique_ptr<drive::ScsiTransport> OpenDrive(const std::string& path);

}  // namespace nerit::test
