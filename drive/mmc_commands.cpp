/*
 * Builds and sends the SCSI multimedia command blocks the program uses, each from a CommandShape
 * template whose fields are then written at fixed CDB offsets, and judges each answer. Every
 * command goes through ExecuteCommand, which clears the drive's last sense, hands the block to the
 * drive's transport and decodes whatever sense came back into lastSense. Commands differ in their
 * verdict: SenseVerdict needs delivery plus sense that reports nothing, StatusVerdict needs
 * delivery plus a completed status, and the rest need delivery only. ReadCdSectors records on the
 * drive when READ CD is refused, and uses READ(10) from then on.
 */
#include "drive/mmc_commands.h"

#include <limits>

#include "core/byte_writer.h"
#include "drive/drive_layer.h"
#include "drive/mmc_constants.h"
#include "drive/mmc_replies.h"
#include "drive/sense_data.h"

namespace nerit::drive {

namespace {

// A command block template: its operation code, length, direction and whether the drive's
// sense data is asked for. The fields are filled in by each command.
struct CommandShape {
    std::uint8_t opcode;
    std::uint32_t cdbLength;
    CdcDirection direction;
    // When this is false, senseLength is 0, so SenseOf gives an empty span and lastSense is
    // decoded from no bytes.
    bool withSense;
};

// senseLength is kSenseBytes (18) when sense is asked for, else 0; the other CDB bytes are left
// for the caller to write.
CDC_COMMAND MakeCommand(const CommandShape& shape) {
    CDC_COMMAND command;
    command.cdb[0] = shape.opcode;
    command.cdbLength = shape.cdbLength;
    command.direction = shape.direction;
    command.senseLength = shape.withSense ? static_cast<std::uint32_t>(kSenseBytes) : 0;
    return command;
}

// Each call wraps command.cdb afresh and writes into the block itself, so separate calls can fill
// different fields.
ByteWriter CdbWriter(CDC_COMMAND& command) {
    return ByteWriter(command.cdb);
}

bool Ready() {
    return DriveLayer::Shared().DriveLayerReady();
}

// Only the first senseLength bytes count as sense; when sense was not asked for, the span is
// empty.
std::span<const std::uint8_t> SenseOf(const CDC_COMMAND& command) {
    return std::span(command.sense).first(command.senseLength);
}

bool StatusCompleted(const CDC_COMMAND& command) {
    // Flag bits are masked off before comparing, and a data over/underrun still counts as
    // completed, so a reply of another length than the buffer passes.
    const std::uint32_t status = command.status & ~kStatusFlags;
    return status == kStatusCompleted || status == kStatusDataOverUnderrun;
}

// The status is not looked at; only delivery and the sense decide.
bool SenseVerdict(CDC_HANDLE1& drive, CDC_COMMAND& command) {
    return ExecuteCommand(&drive, command) && SenseReportsNothing(SenseOf(command));
}

// The sense is not looked at; only delivery and the masked status decide.
bool StatusVerdict(CDC_HANDLE1& drive, CDC_COMMAND& command) {
    return ExecuteCommand(&drive, command) && StatusCompleted(command);
}

// No sense is asked for, so only delivery decides here; the caller's decoder then judges the 256
// reply bytes.
bool SendModeSense(CDC_HANDLE1& drive, std::span<std::uint8_t> reply) {
    CDC_COMMAND command =
        MakeCommand({mmc::kModeSense10, mmc::kCdb10, CdcDirection::kFromDrive, false});
    CdbWriter(command).Write711(2, mmc::kCapabilitiesPage);
    CdbWriter(command).Write722(7, static_cast<std::uint16_t>(reply.size()));
    command.dataIn = reply;
    return ExecuteCommand(&drive, command);
}

// With msf, byte 1 carries the MSF bit, so addresses come back as minute, second and frame instead
// of LBA; byte 6 names the first track described.
bool SendReadToc(CDC_HANDLE1& drive, bool msf, std::uint8_t startTrack,
                 std::span<std::uint8_t> reply) {
    CDC_COMMAND command = MakeCommand({mmc::kReadToc, mmc::kCdb10, CdcDirection::kFromDrive, true});
    CdbWriter(command).Write711(1, msf ? mmc::kTocMsfBit : 0);
    CdbWriter(command).Write711(6, startTrack);
    CdbWriter(command).Write722(7, static_cast<std::uint16_t>(reply.size()));
    command.dataIn = reply;
    return StatusVerdict(drive, command);
}

// True only for ILLEGAL REQUEST with ASC 20h and qualifier 0, meaning the drive does not know the
// operation code; any other refusal is not taken as unknown.
bool IsUnknownCommand(const CDC_COMMAND& command) {
    const SenseData sense = DecodeSense(SenseOf(command));
    return sense.valid && sense.key == mmc::kIllegalRequest &&
           sense.asc == mmc::kAscInvalidOperationCode && sense.ascq == 0;
}

// buffer must hold sectors × 2048 bytes; ReadCdSectors clamps the count it passes to what the
// buffer holds.
bool SendRead10(CDC_HANDLE1& drive, std::uint32_t lba, std::uint32_t sectors,
                std::span<std::uint8_t> buffer) {
    // The READ(10) transfer length is 16 bits, so more than 65535 sectors is refused before
    // anything is sent.
    if (sectors > std::numeric_limits<std::uint16_t>::max()) {
        return false;
    }
    CDC_COMMAND command = MakeCommand({mmc::kRead10, mmc::kCdb10, CdcDirection::kFromDrive, true});
    CdbWriter(command).Write732(2, lba);
    CdbWriter(command).Write722(7, static_cast<std::uint16_t>(sectors));
    // Exactly the sectors asked for: a SCSI drive given a longer transfer (virtio-scsi) places
    // the data wrongly.
    command.dataIn = buffer.first(sectors * mmc::kSectorBytes);
    return SenseVerdict(drive, command);
}

}  // namespace

bool ExecuteCommand(CDC_HANDLE1* drive, CDC_COMMAND& command) {
    if (drive == nullptr || drive->transport == nullptr) {
        return false;
    }
    // Cleared first, so a failed delivery leaves no stale sense from an earlier command.
    drive->lastSense = {};
    // All three access kinds share one path; any other kind value returns false without sending.
    switch (drive->kind) {
        case CdcAccessKind::CDC_ACCESS_DRIVER:
        case CdcAccessKind::CDC_ACCESS_DEVICE:
        case CdcAccessKind::CDC_ACCESS_ASPI:
            if (!drive->transport->Execute(command)) {
                return false;
            }
            drive->lastSense = DecodeSense(SenseOf(command));
            return true;
    }
    return false;
}

// Fails at once when the shared drive layer is not ready. A completed status with empty sense
// means a disc is present, and NOT READY sense means there is none. Anything else, such as UNIT
// ATTENTION (key 6), returns false and leaves mediaPresent untouched.
bool TestUnitReady(CDC_HANDLE1& drive, bool& mediaPresent) {
    if (!Ready()) {
        return false;
    }
    CDC_COMMAND command =
        MakeCommand({mmc::kTestUnitReady, mmc::kCdb6, CdcDirection::kToDrive, true});
    if (!ExecuteCommand(&drive, command)) {
        return false;
    }
    // Unlike StatusCompleted, an over/underrun status does not count as ready here.
    if ((command.status & ~kStatusFlags) == kStatusCompleted &&
        SenseReportsNothing(SenseOf(command))) {
        mediaPresent = true;
        return true;
    }
    const SenseData sense = DecodeSense(SenseOf(command));
    if (sense.valid && sense.key == mmc::kNotReady) {
        mediaPresent = false;
        return true;
    }
    return false;
}

bool StartStopUnit(CDC_HANDLE1& drive, bool eject) {
    // Byte 4 sets LoEj with Start clear to eject (0x02), or both bits to load (0x03).
    constexpr std::uint8_t kEject = 0x02;
    constexpr std::uint8_t kLoad = 0x03;
    CDC_COMMAND command =
        MakeCommand({mmc::kStartStopUnit, mmc::kCdb6, CdcDirection::kToDrive, true});
    CdbWriter(command).Write711(4, eject ? kEject : kLoad);
    return SenseVerdict(drive, command);
}

bool RezeroUnit(CDC_HANDLE1& drive) {
    CDC_COMMAND command =
        MakeCommand({mmc::kRezeroUnit, mmc::kCdb6, CdcDirection::kFromDrive, true});
    return SenseVerdict(drive, command);
}

bool ModeSelect10(CDC_HANDLE1& drive, bool pageFormat, bool savePages,
                  std::span<const std::uint8_t> parameters) {
    // The parameter list length sits in 16-bit CDB bytes 7 to 8, so a longer list is refused
    // unsent.
    if (parameters.size() > std::numeric_limits<std::uint16_t>::max()) {
        return false;
    }
    CDC_COMMAND command =
        MakeCommand({mmc::kModeSelect10, mmc::kCdb10, CdcDirection::kToDrive, true});
    CdbWriter(command).Write711(1,
                                static_cast<std::uint8_t>((pageFormat ? mmc::kPageFormatBit : 0) |
                                                          (savePages ? mmc::kSavePagesBit : 0)));
    CdbWriter(command).Write722(7, static_cast<std::uint16_t>(parameters.size()));
    command.dataOut = parameters;
    return SenseVerdict(drive, command);
}

bool ReadCapabilities(CDC_HANDLE1& drive, CDC_CAPABILITIES& capabilities) {
    if (!Ready()) {
        return false;
    }
    std::array<std::uint8_t, mmc::kModeSenseReplyBytes> reply{};
    return SendModeSense(drive, reply) && DecodeCapabilities(reply, capabilities);
}

bool ReadWriteSpeeds(CDC_HANDLE1& drive, CDC_CAPABILITIES& capabilities,
                     std::vector<CDC_WRITE_SPEED_DESC>& speeds) {
    // Cleared first, so any failure returns with no speeds.
    speeds.clear();
    std::array<std::uint8_t, mmc::kModeSenseReplyBytes> reply{};
    if (!SendModeSense(drive, reply) || !DecodeCapabilities(reply, capabilities)) {
        return false;
    }
    DecodeWriteSpeeds(reply, speeds);
    return true;
}

bool ReadDiscInformation(CDC_HANDLE1& drive, CDC_DISC_INFO& info) {
    if (!Ready()) {
        return false;
    }
    // No sense is asked for, so the verdict rests on delivery and on DecodeDiscInformation's
    // bounds checks.
    std::array<std::uint8_t, mmc::kDiscInformationReplyBytes> reply{};
    CDC_COMMAND command =
        MakeCommand({mmc::kReadDiscInformation, mmc::kCdb10, CdcDirection::kFromDrive, false});
    CdbWriter(command).Write722(7, static_cast<std::uint16_t>(reply.size()));
    command.dataIn = reply;
    return ExecuteCommand(&drive, command) && DecodeDiscInformation(reply, info);
}

// firstTrack is both input (the start track) and output (the decoded first track), so it is copied
// before the first decode can overwrite it.
bool ReadTrackTable(CDC_HANDLE1& drive, std::uint8_t& firstTrack, std::uint8_t& lastTrack,
                    std::vector<CDC_TOC_DESC>& tracks) {
    tracks.clear();
    if (!Ready()) {
        return false;
    }
    // Both passes start at the track asked for, so that their descriptors line up.
    const std::uint8_t startTrack = firstTrack;
    std::array<std::uint8_t, mmc::kTocReplyBytes> reply{};
    if (!SendReadToc(drive, false, startTrack, reply)) {
        return false;
    }
    DecodeTocLba(reply, firstTrack, lastTrack, tracks);
    // Zeroed so that bytes the MSF reply does not fill cannot carry LBA data into the MSF decode.
    reply.fill(0);
    if (!SendReadToc(drive, true, startTrack, reply)) {
        return false;
    }
    // Adds MSF addresses to the descriptors the LBA pass already built, which is why both passes
    // must list the same tracks.
    DecodeTocMsf(reply, tracks);
    return true;
}

// Byte 2 selects format 1. On failure this returns an empty vector, which FindLastSession reads as
// the first session.
std::vector<std::uint8_t> ReadSessionInfo(CDC_HANDLE1& drive, std::uint8_t startTrack) {
    std::vector<std::uint8_t> reply(mmc::kSessionInfoReplyBytes);
    CDC_COMMAND command = MakeCommand({mmc::kReadToc, mmc::kCdb10, CdcDirection::kFromDrive, true});
    CdbWriter(command).Write711(2, mmc::kTocFormatSessionInfo);
    CdbWriter(command).Write711(6, startTrack);
    CdbWriter(command).Write722(7, static_cast<std::uint16_t>(reply.size()));
    command.dataIn = reply;
    if (!StatusVerdict(drive, command)) {
        return {};
    }
    return reply;
}

// Speeds go in bytes 2 to 3 (read) and 4 to 5 (write) in kB/s, with 0xFFFF asking for the fastest;
// only delivery decides.
bool SetCdSpeed(CDC_HANDLE1& drive, std::uint16_t readSpeed, std::uint16_t writeSpeed) {
    CDC_COMMAND command =
        MakeCommand({mmc::kSetCdSpeed, mmc::kCdb12, CdcDirection::kFromDrive, false});
    CdbWriter(command).Write722(2, readSpeed);
    CdbWriter(command).Write722(4, writeSpeed);
    return ExecuteCommand(&drive, command);
}

bool ReadCdSectors(CDC_HANDLE1& drive, std::uint32_t lba, std::uint32_t count,
                   std::span<std::uint8_t> buffer) {
    constexpr std::uint32_t kMaxReadCdCount = 0xFFFFFF;
    // Kept in 64 bits so that count × 2048 cannot overflow. For example, count 10 with an
    // 8192-byte buffer clamps to 4 sectors.
    std::uint64_t sectors = count;
    if (buffer.size() < sectors * mmc::kSectorBytes) {
        sectors = buffer.size() / mmc::kSectorBytes;
    }
    if (sectors == 0) {
        return true;
    }
    // READ CD's count field is 24 bits, so more than 0xFFFFFF sectors is refused.
    if (sectors > kMaxReadCdCount) {
        return false;
    }
    const auto asked = static_cast<std::uint32_t>(sectors);
    // Once a drive has answered READ CD as unknown, later calls go straight to READ(10), which
    // still refuses more than 65535 sectors.
    if (drive.readCdRefused) {
        return SendRead10(drive, lba, asked, buffer);
    }
    CDC_COMMAND command = MakeCommand({mmc::kReadCd, mmc::kCdb12, CdcDirection::kFromDrive, true});
    ByteWriter cdb = CdbWriter(command);
    cdb.Write732(2, lba);
    // The sector count is 24 bits wide.
    cdb.Write711(6, static_cast<std::uint8_t>(asked >> 16));
    cdb.Write722(7, static_cast<std::uint16_t>(asked & 0xFFFF));
    cdb.Write711(9, mmc::kReadCdUserDataOnly);
    // The whole buffer is offered here, not trimmed to the asked sectors as SendRead10 trims it.
    command.dataIn = buffer;
    if (!ExecuteCommand(&drive, command)) {
        return false;
    }
    if (SenseReportsNothing(SenseOf(command))) {
        return true;
    }
    // Any refusal other than an unknown operation code fails without falling back.
    if (!IsUnknownCommand(command)) {
        return false;
    }
    // Recorded on the drive before retrying, so later reads skip READ CD.
    drive.readCdRefused = true;
    return SendRead10(drive, lba, asked, buffer);
}

bool WriteSectors(CDC_HANDLE1& drive, std::uint32_t lba, std::uint32_t count,
                  std::span<const std::uint8_t> data) {
    // The WRITE(10) transfer length is 16 bits; the data span is sent as given.
    if (count > std::numeric_limits<std::uint16_t>::max()) {
        return false;
    }
    CDC_COMMAND command = MakeCommand({mmc::kWrite10, mmc::kCdb10, CdcDirection::kToDrive, true});
    CdbWriter(command).Write732(2, lba);
    CdbWriter(command).Write722(7, static_cast<std::uint16_t>(count));
    command.dataOut = data;
    return SenseVerdict(drive, command);
}

bool SynchronizeCache(CDC_HANDLE1& drive) {
    CDC_COMMAND command =
        MakeCommand({mmc::kSynchronizeCache, mmc::kCdb10, CdcDirection::kFromDrive, false});
    // No sense is asked for, so only delivery decides.
    return ExecuteCommand(&drive, command);
}

bool CloseTrackSession(CDC_HANDLE1& drive, bool immediate, bool closeTrack, bool closeSession) {
    constexpr std::uint8_t kImmediate = 0x01;
    CDC_COMMAND command =
        MakeCommand({mmc::kCloseTrackSession, mmc::kCdb10, CdcDirection::kToDrive, true});
    // The immediate bit in byte 1; byte 2 gets the close track (1) and close session (2) function
    // bits, so closing both gives 3. Sense is asked for but only delivery decides, so callers read
    // it from lastSense.
    CdbWriter(command).Write711(1, immediate ? kImmediate : 0);
    CdbWriter(command).Write711(2,
                                static_cast<std::uint8_t>((closeTrack ? mmc::kCloseTrack : 0) |
                                                          (closeSession ? mmc::kCloseSession : 0)));
    return ExecuteCommand(&drive, command);
}

bool BlankDisc(CDC_HANDLE1& drive, bool immediate) {
    // Blanking type 1 (minimal), with the immediate bit when asked.
    constexpr std::uint8_t kMinimalBlank = 0x01;
    constexpr std::uint8_t kImmediate = 0x10;
    CDC_COMMAND command = MakeCommand({mmc::kBlank, mmc::kCdb12, CdcDirection::kToDrive, true});
    // Byte 1 is 0x11 with the immediate bit and 0x01 without it; only delivery decides, and the
    // sense lands in lastSense.
    CdbWriter(command).Write711(1, immediate ? kImmediate | kMinimalBlank : kMinimalBlank);
    return ExecuteCommand(&drive, command);
}

}  // namespace nerit::drive
