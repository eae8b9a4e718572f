/*
 * Test helpers that build command blocks by hand, run them on a ScsiTransport, and return whether
 * each was delivered, its sense, and any data read. SendIn and SendOut are the two entry points.
 * ReadCd, Write10 and SelectWriteParameters pack their addresses and lengths big-endian and go
 * through them. OpenDrive opens an emulated drive and flags a failed open as a test failure.
 */
#include "tests/drive/emulated_drive_client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drive/emulated_drive.h"

namespace nerit::test {

namespace {

// Copies the block into the command, asks for kSenseBytes of sense, and runs it. The emulated
// drive reports errors through sense alone, so a status other than completed fails the test. The
// sense must be fixed format (0x70) or carry no key.
DriveAnswer Send(drive::ScsiTransport& transport, drive::CDC_COMMAND& command,
                 std::initializer_list<std::uint8_t> cdb) {
    command.cdbLength = static_cast<std::uint32_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
    command.senseLength = drive::kSenseBytes;
    DriveAnswer answer;
    answer.delivered = transport.Execute(command);
    EXPECT_EQ(command.status, drive::kStatusCompleted);
    EXPECT_TRUE(command.sense[0] == 0x70 || command.sense[2] == 0);
    // The key is the low nibble of byte 2, and the additional sense code and qualifier are bytes
    // 12 and 13.
    answer.sense = {static_cast<std::uint8_t>(command.sense[2] & 0x0F), command.sense[12],
                    command.sense[13]};
    return answer;
}

std::uint8_t Byte(std::uint32_t value, unsigned shift) {
    return static_cast<std::uint8_t>(value >> shift);
}

}  // namespace

DriveAnswer SendIn(drive::ScsiTransport& transport, std::initializer_list<std::uint8_t> cdb,
                   std::size_t length) {
    // The buffer starts filled with kUntouched, so a test can see where the drive stopped writing.
    Bytes data(length, kUntouched);
    drive::CDC_COMMAND command;
    command.direction = drive::CdcDirection::kFromDrive;
    command.dataIn = data;
    DriveAnswer answer = Send(transport, command, cdb);
    answer.data = std::move(data);
    return answer;
}

DriveAnswer SendOut(drive::ScsiTransport& transport, std::initializer_list<std::uint8_t> cdb,
                    const Bytes& data) {
    drive::CDC_COMMAND command;
    command.dataOut = data;
    return Send(transport, command, cdb);
}

DriveAnswer ReadCd(drive::ScsiTransport& transport, std::uint32_t lba, std::uint32_t count,
                   std::uint8_t expectedType, std::size_t sectorBytes) {
    // Byte 1 puts the expected sector type in bits 2 to 4. Bytes 2 to 5 hold the LBA and bytes 6
    // to 8 a 24-bit count. Byte 9 is 0x10, which asks for user data only. The buffer holds count ×
    // sectorBytes bytes.
    return SendIn(
        transport,
        {0xBE, static_cast<std::uint8_t>(expectedType << 2), Byte(lba, 24), Byte(lba, 16),
         Byte(lba, 8), Byte(lba, 0), Byte(count, 16), Byte(count, 8), Byte(count, 0), 0x10, 0, 0},
        count * sectorBytes);
}

DriveAnswer Write10(drive::ScsiTransport& transport, std::uint32_t lba, const Bytes& data) {
    // The count is whole 2048-byte sectors; any remainder in data is still sent but not counted.
    // The LBA fills bytes 2 to 5 and the count bytes 7 and 8.
    const auto count = static_cast<std::uint32_t>(data.size() / 2048);
    return SendOut(transport,
                   {0x2A, 0, Byte(lba, 24), Byte(lba, 16), Byte(lba, 8), Byte(lba, 0), 0,
                    Byte(count, 8), Byte(count, 0), 0},
                   data);
}

// An 8-byte zero header comes before the page. With the 52-byte page the list is 60 bytes, and
// that length goes in bytes 7 and 8. Byte 1 is set to 0x10.
DriveAnswer SelectWriteParameters(drive::ScsiTransport& transport, const Bytes& page) {
    Bytes list(8, 0);
    list.insert(list.end(), page.begin(), page.end());
    const auto length = static_cast<std::uint32_t>(list.size());
    return SendOut(transport, {0x55, 0x10, 0, 0, 0, 0, 0, Byte(length, 8), Byte(length, 0), 0},
                   list);
}

// The page is 0x34 bytes, and byte 1 gives the length after the first two: 0x34 − 2 = 0x32. Test
// write ORs 0x10 into byte 2, and multisession ORs 0xC0 into byte 3.
Bytes WriteParametersPage(bool testWrite, bool multisession) {
    Bytes page(0x34, 0);
    page[0] = 0x05;
    page[1] = 0x32;
    page[2] = static_cast<std::uint8_t>(0x01 | (testWrite ? 0x10 : 0));
    page[3] = static_cast<std::uint8_t>(0x04 | (multisession ? 0xC0 : 0));
    page[4] = 0x08;
    return page;
}

std::unique_ptr<drive::ScsiTransport> OpenDrive(const std::string& path) {
    std::string error;
    std::unique_ptr<drive::ScsiTransport> drive = drive::OpenEmulatedDrive(path, error);
    // EXPECT rather than ASSERT means a failed open returns null and the test goes on.
    EXPECT_NE(drive, nullptr) << error;
    return drive;
}

}  // namespace nerit::test
