/*
 * Drives the drive layer with fuzz bytes in two passes. DecodeWhole hands the whole input to each
 * reply decoder. Then a handle whose transport is a FuzzTransport over the same bytes receives
 * every command in SendEveryCommand, and each command consumes the next answer from the front.
 * MakeLayerReady sets up the shared layer once per process before either pass. EncodeAnswers
 * writes the layout FuzzTransport reads, so seeds built with it reach the commands in
 * SendEveryCommand's order.
 */
#include "tests/fuzz/drive_reply_harness.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/byte_reader.h"
#include "drive/drive_inquiry.h"
#include "drive/drive_layer.h"
#include "drive/mmc_commands.h"
#include "drive/mmc_replies.h"
#include "drive/sense_data.h"

namespace nerit::fuzz {

namespace {

using namespace nerit::drive;

// Reads the answers off the front of the bytes; once they run out, every command completes
// without data or sense.
class FuzzTransport final : public ScsiTransport {
  public:
    explicit FuzzTransport(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Each call consumes one answer in this order: control byte, two length bytes, data, a sense
    // length byte and the sense. A short read at any step just yields fewer bytes. Once the input
    // is exhausted the control byte counts as 0, so the command is delivered with completed
    // status.
    bool Execute(CDC_COMMAND& command) override {
        const auto head = Take(1);
        const std::uint8_t control = head.empty() ? 0 : head[0];
        // Bit 0 set means the command never reached the drive, and nothing more of this answer is
        // read.
        if ((control & 1) != 0) {
            return false;
        }
        const auto length = ByteReader(Take(2)).Read722(0);
        const auto data = Take(length);
        // Data beyond the command's buffer is consumed but dropped, and a shorter reply leaves the
        // rest of the buffer as it was.
        std::copy_n(data.begin(), std::min(data.size(), command.dataIn.size()),
                    command.dataIn.begin());
        const auto senseLength = ByteReader(Take(1)).Read711(0);
        const auto sense = Take(senseLength);
        std::copy_n(sense.begin(), std::min<std::size_t>(sense.size(), command.senseLength),
                    command.sense.begin());
        // What a caller would show of the sense must hold for any bytes too.
        SenseMessage(DecodeSense(sense));
        // Undoes EncodeAnswers: a delivered answer with status s has control (s ^
        // kStatusCompleted) << 1, so shifting right and xoring again yields s. Control 0 yields
        // kStatusCompleted.
        command.status = static_cast<std::uint32_t>((control >> 1) ^ kStatusCompleted);
        return true;
    }

  private:
    std::span<const std::uint8_t> Take(std::size_t length) {
        // Clamps to what is left, so position_ never passes the end and every later take returns
        // an empty span.
        const std::size_t taken = std::min(length, bytes_.size() - position_);
        const auto part = bytes_.subspan(position_, taken);
        position_ += taken;
        return part;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

void DecodeWhole(std::span<const std::uint8_t> bytes) {
    // A copy of exactly the input's size, so that a read past its end is a finding.
    const std::vector<std::uint8_t> reply(bytes.begin(), bytes.end());
    CDC_CAPABILITIES capabilities;
    std::vector<CDC_WRITE_SPEED_DESC> speeds;
    CDC_DISC_INFO info;
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    std::vector<CDC_TOC_DESC> tracks;
    DecodeInquiryName(reply);
    DecodeCapabilities(reply, capabilities);
    DecodeWriteSpeeds(reply, speeds);
    DecodeDiscInformation(reply, info);
    DecodeTocLba(reply, first, last, tracks);
    DecodeTocMsf(reply, tracks);
    SenseReportsNothing(reply);
    SenseMessage(DecodeSense(reply));
}

void SendEveryCommand(CDC_HANDLE1& drive) {
    bool mediaPresent = false;
    CDC_CAPABILITIES capabilities;
    std::vector<CDC_WRITE_SPEED_DESC> speeds;
    CDC_DISC_INFO info;
    std::uint8_t first = 1;
    std::uint8_t last = 0;
    std::vector<CDC_TOC_DESC> tracks;
    const std::vector<std::uint8_t> parameters(60, 0x05);
    std::vector<std::uint8_t> sectors(4 * 2048);
    // Answers are consumed in the order of these calls, and the drive seeds depend on it.
    // Reordering or adding a command shifts which answer each command gets.
    InquireDriveName(*drive.transport);
    TestUnitReady(drive, mediaPresent);
    StartStopUnit(drive, false);
    RezeroUnit(drive);
    ModeSelect10(drive, true, false, parameters);
    ReadCapabilities(drive, capabilities);
    ReadWriteSpeeds(drive, capabilities, speeds);
    ReadDiscInformation(drive, info);
    ReadTrackTable(drive, first, last, tracks);
    ReadSessionInfo(drive, last);
    SetCdSpeed(drive, 0xFFFF, 0xFFFF);
    // Twice, so that a refusal of READ CD is followed by a read that goes straight to READ(10).
    ReadCdSectors(drive, 16, 4, sectors);
    ReadCdSectors(drive, 20, 3, sectors);
    WriteSectors(drive, 0, 4, sectors);
    SynchronizeCache(drive);
    CloseTrackSession(drive, true, true, true);
    BlankDisc(drive, true);
}

void MakeLayerReady() {
    // The lambda runs only on the first call because it initializes a function-local static, so
    // later inputs reuse the initialized layer. The environment is set before InitDriveLayer so
    // the layer sees it.
    static const bool ready = [] {
        // The fuzzer never looks at the machine's drives.
        ::setenv("NERITISO_DEVICE_PATHS", "", 1);
        ::unsetenv("NERITISO_EMULATED_DRIVES");
        DriveLayer::Shared().InitDriveLayer();
        return true;
    }();
    (void)ready;
}

}  // namespace

void ExerciseDriveReplies(std::span<const std::uint8_t> bytes) {
    MakeLayerReady();
    DecodeWhole(bytes);
    CDC_HANDLE1 drive;
    drive.transport = std::make_unique<FuzzTransport>(bytes);
    SendEveryCommand(drive);
}

std::vector<std::uint8_t> EncodeAnswers(const std::vector<FuzzAnswer>& answers) {
    std::vector<std::uint8_t> bytes;
    for (const FuzzAnswer& answer : answers) {
        // Matches Execute's control byte: 1 for an undelivered answer, otherwise the status xored
        // with kStatusCompleted, placed in bits 1-7.
        bytes.push_back(static_cast<std::uint8_t>(
            answer.delivered ? (answer.status ^ kStatusCompleted) << 1 : 1));
        const auto length = static_cast<std::uint16_t>(answer.data.size());
        bytes.push_back(static_cast<std::uint8_t>(length >> 8));
        bytes.push_back(static_cast<std::uint8_t>(length));
        bytes.insert(bytes.end(), answer.data.begin(), answer.data.begin() + length);
        const auto senseLength = static_cast<std::uint8_t>(answer.sense.size());
        bytes.push_back(senseLength);
        bytes.insert(bytes.end(), answer.sense.begin(), answer.sense.begin() + senseLength);
    }
    return bytes;
}

}  // namespace nerit::fuzz
