/*
 * Serves a MemoryDisc as a CD drive for tests. Execute dispatches on the operation code, answers
 * TOC and sector reads from the disc, and reports every failure through fixed-format sense bytes.
 * ReadSectors copies whole sectors and records each one in the caller's MemoryDriveLog, whose
 * callback runs between sectors. ReadyDriveLayer and MemoryDrive prepare the drive layer and a
 * handle around this transport.
 */
#include "tests/drive/memory_cd_transport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/iso9660.h"
#include "drive/drive_layer.h"

namespace nerit::test {

namespace {

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kSetCdSpeed = 0xBB;
constexpr std::uint8_t kReadCd = 0xBE;
constexpr std::uint8_t kNotReady = 0x02;
constexpr std::uint8_t kMediumError = 0x03;
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kLeadOutTrack = 0xAA;

// Additional sense codes: unknown operation code, invalid field in the block, unrecovered read
// error, no medium.
constexpr std::uint8_t kInvalidOperation = 0x20;
constexpr std::uint8_t kInvalidField = 0x24;
constexpr std::uint8_t kUnrecoveredRead = 0x11;
constexpr std::uint8_t kNoMedium = 0x3A;

// Status is set to completed even for errors, so a failure shows only in the sense bytes. A
// nonzero key writes fixed-format sense with its additional length, and the qualifier stays zero.
void Answer(drive::CDC_COMMAND& command, std::uint8_t senseKey, std::uint8_t asc = 0) {
    command.status = drive::kStatusCompleted;
    command.sense = {};
    if (senseKey != 0) {
        command.sense[0] = 0x70;
        command.sense[2] = senseKey;
        command.sense[7] = static_cast<std::uint8_t>(drive::kSenseBytes - 8);
        command.sense[12] = asc;
    }
}

std::uint32_t Be32(const drive::CDC_COMMAND& command, std::size_t at) {
    return (std::uint32_t{command.cdb[at]} << 24) | (std::uint32_t{command.cdb[at + 1]} << 16) |
           (std::uint32_t{command.cdb[at + 2]} << 8) | command.cdb[at + 3];
}

void PutBe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// A track descriptor of READ TOC format 0, in LBA (frames from 0) or MSF form.
void PutTrack(std::vector<std::uint8_t>& out, std::size_t at, std::uint8_t track, bool data,
              std::uint32_t lba, bool msf) {
    // Byte 1 always has 0x10 set, plus 0x04 for a data track. Byte 2 is the track number.
    out[at + 1] = static_cast<std::uint8_t>(0x10 | (data ? 0x04 : 0x00));
    out[at + 2] = track;
    if (!msf) {
        PutBe32(out, at + 4, lba);
        return;
    }
    // MSF counts from 150 frames before address 0, at 75 frames a second. LBA 0 becomes 00:02:00,
    // and LBA 4350 (4500 frames) becomes 01:00:00.
    const std::uint32_t frames = lba + 150;
    out[at + 5] = static_cast<std::uint8_t>(frames / (60 * 75));
    out[at + 6] = static_cast<std::uint8_t>(frames / 75 % 60);
    out[at + 7] = static_cast<std::uint8_t>(frames % 75);
}

}  // namespace

bool MemoryCdTransport::Execute(drive::CDC_COMMAND& command) {
    const std::uint8_t operation = command.cdb[0];
    // Speed changes are counted and accepted before the disc check, so they succeed even with no
    // disc.
    if (operation == kSetCdSpeed) {
        ++log_.speedCommands;
        Answer(command, 0);
        return true;
    }
    if (!disc_.present) {
        Answer(command, kNotReady, kNoMedium);
        return true;
    }
    switch (operation) {
        case kTestUnitReady:
            Answer(command, 0);
            break;
        case kReadToc:
            ReadToc(command);
            break;
        case kReadCd:
            if (disc_.refusesReadCd) {
                Answer(command, kIllegalRequest, kInvalidOperation);
                break;
            }
            // READ CD takes its address from bytes 2 to 5 and a 24-bit sector count from bytes 6
            // to 8.
            ReadSectors(
                command, Be32(command, 2),
                (std::uint32_t{command.cdb[6]} << 16) | (command.cdb[7] << 8) | command.cdb[8]);
            break;
        case kRead10:
            // READ(10) carries a 16-bit sector count in bytes 7 and 8.
            ReadSectors(command, Be32(command, 2), (command.cdb[7] << 8) | command.cdb[8]);
            break;
        default:
            Answer(command, kIllegalRequest, kInvalidOperation);
    }
    return true;
}

std::uint32_t MemoryCdTransport::LeadOut() const {
    // Gives one past the last whole sector: 614400 bytes give 300, and a partial trailing sector
    // is not counted.
    return static_cast<std::uint32_t>(disc_.sectors.size() / iso::kSectorSize);
}

void MemoryCdTransport::ReadToc(drive::CDC_COMMAND& command) const {
    const bool msf = (command.cdb[1] & 0x02) != 0;
    const std::uint8_t format = command.cdb[2] & 0x0F;
    // Holds a 4-byte header, one 8-byte descriptor per track and one for the lead-out. Format 1
    // shrinks it to a single descriptor.
    std::vector<std::uint8_t> reply(4 + 8 * (disc_.tracks.size() + 1));
    reply[2] = 1;
    if (format == 1) {
        reply.resize(12);
        reply[3] = static_cast<std::uint8_t>(disc_.lastSessionTrack);
        // at throws if lastSessionTrack is 0 or beyond the track list.
        PutTrack(reply, 4, disc_.lastSessionTrack,
                 disc_.tracks.at(disc_.lastSessionTrack - 1u).data, disc_.lastSessionStart, msf);
    } else {
        reply[3] = static_cast<std::uint8_t>(disc_.tracks.size());
        for (std::size_t i = 0; i < disc_.tracks.size(); ++i) {
            PutTrack(reply, 4 + 8 * i, static_cast<std::uint8_t>(i + 1), disc_.tracks[i].data,
                     disc_.tracks[i].startLba, msf);
        }
        PutTrack(reply, 4 + 8 * disc_.tracks.size(), kLeadOutTrack, true, LeadOut(), msf);
    }
    // The length field does not count its own two bytes: with two tracks the reply is 28 bytes and
    // the field holds 26.
    const std::size_t dataLength = reply.size() - 2;
    reply[0] = static_cast<std::uint8_t>(dataLength >> 8);
    reply[1] = static_cast<std::uint8_t>(dataLength);
    // Zeroing first means a buffer longer than the reply holds no stale bytes, and a shorter
    // buffer gets the reply cut to fit.
    std::fill(command.dataIn.begin(), command.dataIn.end(), 0);
    std::copy_n(reply.begin(), std::min(reply.size(), command.dataIn.size()),
                command.dataIn.begin());
    Answer(command, 0);
}

void MemoryCdTransport::ReadSectors(drive::CDC_COMMAND& command, std::uint32_t lba,
                                    std::uint32_t count) {
    // A transfer larger than the buffer is refused before any sector is checked or copied.
    if (std::size_t{count} * iso::kSectorSize > command.dataIn.size()) {
        Answer(command, kIllegalRequest, kInvalidField);
        return;
    }
    // Every sector is checked first, so a failing read delivers and logs nothing even when its
    // earlier sectors are readable.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (lba + i >= LeadOut() || disc_.unreadable.contains(lba + i)) {
            Answer(command, kMediumError, kUnrecoveredRead);
            return;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(command.dataIn.data() + std::size_t{i} * iso::kSectorSize,
                    disc_.sectors.data() + std::size_t{lba + i} * iso::kSectorSize,
                    iso::kSectorSize);
        log_.sectorsRead.push_back(lba + i);
        if (log_.onSectorRead) {
            // Runs after this sector is copied and logged, and before the next one is read.
            log_.onSectorRead(lba + i);
        }
    }
    Answer(command, 0);
}

void ReadyDriveLayer() {
    ::setenv("NERITISO_DEVICE_PATHS", "", 1);
    ::unsetenv("NERITISO_EMULATED_DRIVES");
    drive::DriveLayer::Shared().InitDriveLayer();
}

drive::CDC_HANDLE1 MemoryDrive(MemoryDisc disc, MemoryDriveLog& log) {
    drive::CDC_HANDLE1 handle;
    // The disc is moved into the transport, while log is held by reference and must outlive the
    // handle.
    handle.transport = std::make_unique<MemoryCdTransport>(std::move(disc), log);
    return handle;
}

}  // namespace nerit::test
