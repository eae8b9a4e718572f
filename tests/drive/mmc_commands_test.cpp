// Each command's block, direction, data and sense as a drive receives them, and each verdict
// on the drive's answers, through a fake transport.
#include "drive/mmc_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "drive/drive_layer.h"
#include "drive/refusing_transport.h"
#include "tests/drive/fake_transport.h"

namespace nerit::drive {
namespace {

using test::FakeDrive;
using test::FixedSense;
using test::ScriptedReply;
using Bytes = std::vector<std::uint8_t>;

// Each test runs in its own process; the layer is made ready without looking at any drive.
class Commands : public ::testing::Test {
  protected:
    // Both variables are changed before InitDriveLayer runs. The third setenv argument of 1
    // replaces any device path list already in the environment with the empty string.
    void SetUp() override {
        ::setenv("NERITISO_DEVICE_PATHS", "", 1);
        ::unsetenv("NERITISO_EMULATED_DRIVES");
        // Readiness set here is held by DriveLayer::Shared() for the whole process, which is why
        // CommandsBeforeReady has to check it first and may skip.
        DriveLayer::Shared().InitDriveLayer();
    }

    // Each test gets a new FakeDrive. It records every command in Sent() and replays answers in
    // the order they were queued with Answer. With nothing queued, every command in VerdictCases
    // still succeeds.
    FakeDrive drive;
};

// One row per command: the exact block, direction, data length and sense length the fake must
// record for the first command that the call sends.
struct CdbCase {
    const char* name;
    // The result of the call is dropped here; only what reaches the transport is compared.
    std::function<void(CDC_HANDLE1&)> send;
    Bytes cdb;
    // The recorded direction is compared even for commands that move no data, such as RezeroUnit,
    // SetCdSpeed and SynchronizeCache, which go out as kFromDrive.
    CdcDirection direction;
    // This is the data length as recorded. For ReadCdSectorsCutToTheBuffer it is the whole
    // 5120-byte buffer, not the sector count times 2048.
    std::uint32_t dataLength;
    // Commands that ask for sense record 18. ReadCapabilities, ReadWriteSpeeds,
    // ReadDiscInformation, SetCdSpeed and SynchronizeCache record 0.
    std::uint32_t senseLength;
};

// The 28 bytes show up as the parameter length in bytes 7 and 8 of the MODE SELECT(10) block, as
// 0x00 and 28.
const Bytes kParameters(28, 0x5A);
// Four 2048-byte sectors, matching the count of 4 that WriteSectors is given in both tables.
const Bytes kWriteData(4 * 2048, 0x11);

// The flag arguments land in bit fields. ModeSelect10(true, true) gives byte 1 = 0x11, and (true,
// false) gives 0x10. CloseTrackSession puts its first flag in byte 1 and sets byte 2 to 0x01, 0x02
// or 0x03 from the other two. BlankDisc(true) gives 0x11 and BlankDisc(false) gives 0x01.
std::vector<CdbCase> CdbCases() {
    using D = CdcDirection;
    // Multi-byte fields go out most significant byte first. SetCdSpeed's 0x0B0A becomes 0x0B, 0x0A
    // in bytes 4 and 5, and WriteSectors' 0x00ABCDEF fills bytes 2 to 5.
    return {
        {"TestUnitReady",
         [](CDC_HANDLE1& d) {
             // TestUnitReady reports media presence through a reference, so a local is needed even
             // though this table ignores it.
             bool m = false;
             TestUnitReady(d, m);
         },
         {0x00, 0, 0, 0, 0, 0},
         D::kToDrive,
         0,
         18},
        {"StartStopUnitEject",
         [](CDC_HANDLE1& d) { StartStopUnit(d, true); },
         {0x1B, 0, 0, 0, 0x02, 0},
         D::kToDrive,
         0,
         18},
        {"StartStopUnitLoad",
         [](CDC_HANDLE1& d) { StartStopUnit(d, false); },
         {0x1B, 0, 0, 0, 0x03, 0},
         D::kToDrive,
         0,
         18},
        {"RezeroUnit",
         [](CDC_HANDLE1& d) { RezeroUnit(d); },
         {0x01, 0, 0, 0, 0, 0},
         D::kFromDrive,
         0,
         18},
        {"ModeSelect10",
         [](CDC_HANDLE1& d) { ModeSelect10(d, true, true, kParameters); },
         {0x55, 0x11, 0, 0, 0, 0, 0, 0x00, 28, 0},
         D::kToDrive,
         28,
         18},
        {"ModeSelect10PageFormatOnly",
         [](CDC_HANDLE1& d) { ModeSelect10(d, true, false, kParameters); },
         {0x55, 0x10, 0, 0, 0, 0, 0, 0x00, 28, 0},
         D::kToDrive,
         28,
         18},
        {"ReadCapabilities",
         [](CDC_HANDLE1& d) {
             // ReadCapabilities and ReadWriteSpeeds send the same MODE SENSE(10) block with a
             // 256-byte allocation (0x01, 0x00).
             CDC_CAPABILITIES c;
             ReadCapabilities(d, c);
         },
         {0x5A, 0, 0x2A, 0, 0, 0, 0, 0x01, 0x00, 0},
         D::kFromDrive,
         256,
         0},
        {"ReadWriteSpeeds",
         [](CDC_HANDLE1& d) {
             CDC_CAPABILITIES c;
             std::vector<CDC_WRITE_SPEED_DESC> s;
             ReadWriteSpeeds(d, c, s);
         },
         {0x5A, 0, 0x2A, 0, 0, 0, 0, 0x01, 0x00, 0},
         D::kFromDrive,
         256,
         0},
        {"ReadDiscInformation",
         [](CDC_HANDLE1& d) {
             CDC_DISC_INFO i;
             // The 255-byte allocation goes in byte 8 as 0xFF.
             ReadDiscInformation(d, i);
         },
         {0x51, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0},
         D::kFromDrive,
         255,
         0},
        {"ReadSessionInfo",
         [](CDC_HANDLE1& d) { ReadSessionInfo(d, 7); },
         {0x43, 0, 0x01, 0, 0, 0, 7, 0x00, 32, 0},
         D::kFromDrive,
         32,
         18},
        {"SetCdSpeed",
         [](CDC_HANDLE1& d) { SetCdSpeed(d, 0xFFFF, 0x0B0A); },
         {0xBB, 0, 0xFF, 0xFF, 0x0B, 0x0A, 0, 0, 0, 0, 0, 0},
         D::kFromDrive,
         0,
         0},
        {"ReadCdSectors",
         [](CDC_HANDLE1& d) {
             Bytes buffer(3 * 2048);
             // The LBA 0x01020304 fills bytes 2 to 5 and the count of 3 goes in byte 8. Byte 9 is
             // the same 0x10 in both ReadCdSectors rows.
             ReadCdSectors(d, 0x01020304, 3, buffer);
         },
         {0xBE, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 3, 0x10, 0, 0},
         D::kFromDrive,
         3 * 2048,
         18},
        {"ReadCdSectorsCutToTheBuffer",
         [](CDC_HANDLE1& d) {
             // Five sectors asked for, two and a half fit: two are read, into the whole buffer.
             Bytes buffer(5 * 1024);
             // 5 * 1024 = 5120 bytes and 5120 / 2048 = 2, so byte 8 carries 2 while the recorded
             // data length stays 5120.
             ReadCdSectors(d, 16, 5, buffer);
         },
         {0xBE, 0, 0, 0, 0, 16, 0, 0, 2, 0x10, 0, 0},
         D::kFromDrive,
         5 * 1024,
         18},
        {"WriteSectors",
         [](CDC_HANDLE1& d) { WriteSectors(d, 0x00ABCDEF, 4, kWriteData); },
         {0x2A, 0, 0x00, 0xAB, 0xCD, 0xEF, 0, 0x00, 4, 0},
         D::kToDrive,
         4 * 2048,
         18},
        {"SynchronizeCache",
         [](CDC_HANDLE1& d) { SynchronizeCache(d); },
         {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         D::kFromDrive,
         0,
         0},
        {"CloseTrack",
         [](CDC_HANDLE1& d) { CloseTrackSession(d, false, true, false); },
         {0x5B, 0, 0x01, 0, 0, 0, 0, 0, 0, 0},
         D::kToDrive,
         0,
         18},
        {"CloseSessionImmediate",
         [](CDC_HANDLE1& d) { CloseTrackSession(d, true, false, true); },
         {0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0},
         D::kToDrive,
         0,
         18},
        {"CloseBoth",
         [](CDC_HANDLE1& d) { CloseTrackSession(d, false, true, true); },
         {0x5B, 0, 0x03, 0, 0, 0, 0, 0, 0, 0},
         D::kToDrive,
         0,
         18},
        {"BlankImmediate",
         [](CDC_HANDLE1& d) { BlankDisc(d, true); },
         {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         D::kToDrive,
         0,
         18},
        {"Blank",
         [](CDC_HANDLE1& d) { BlankDisc(d, false); },
         {0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         D::kToDrive,
         0,
         18},
    };
}

class CommandBlocks : public Commands, public ::testing::WithParamInterface<CdbCase> {};

// Only Sent().front() is checked, so commands that send a second block are judged on their first
// one.
TEST_P(CommandBlocks, AreSentAsTheDriveExpectsThem) {
    const CdbCase& c = GetParam();
    c.send(*drive.handle);
    ASSERT_FALSE(drive.Sent().empty());
    const test::SentCommand& sent = drive.Sent().front();
    EXPECT_EQ(sent.cdb, c.cdb);
    EXPECT_EQ(sent.direction, c.direction);
    EXPECT_EQ(sent.dataLength, c.dataLength);
    EXPECT_EQ(sent.senseLength, c.senseLength);
    // Every command, whatever its kind, is recorded with the same timeout of 7200 and the same
    // size of 52.
    EXPECT_EQ(sent.timeout, 7200u);
    EXPECT_EQ(sent.size, 52u);
}

// The generator turns each row's name into the instance name, so a failure names the command.
INSTANTIATE_TEST_SUITE_P(Mmc, CommandBlocks, ::testing::ValuesIn(CdbCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// The LBA pass and the MSF pass must both start at the caller's first track, and their results
// must be joined into one descriptor list.
TEST_F(Commands, TrackTableSendsBothPassesFromTheSameTrack) {
    // The 2 passed in goes out as the starting track in byte 6 of both blocks.
    std::uint8_t first = 2;
    std::uint8_t last = 0;
    std::vector<CDC_TOC_DESC> tracks;
    Bytes reply(200);
    // Bytes 2 and 3 make track 2 both first and last, so exactly one descriptor, at offset 4,
    // belongs to a track.
    reply[2] = 2;
    reply[3] = 2;
    reply[5] = 0x14;
    reply[6] = 2;
    drive.Answer({true, reply, {}, kStatusCompleted});
    Bytes msf = reply;
    msf[9] = 1;
    msf[10] = 2;
    msf[11] = 3;
    // The MSF pass is answered with an overrun status carrying an extra high bit, and it is still
    // accepted.
    drive.Answer({true, msf, {}, kStatusDataOverUnderrun | 0x80});
    ASSERT_TRUE(ReadTrackTable(*drive.handle, first, last, tracks));
    ASSERT_EQ(drive.Sent().size(), 2u);
    // The two blocks differ only in byte 1: 0x00 for the LBA pass and 0x02 for the MSF pass. Byte
    // 8 asks for 200 bytes.
    EXPECT_EQ(drive.Sent()[0].cdb, (Bytes{0x43, 0x00, 0, 0, 0, 0, 2, 0, 200, 0}));
    EXPECT_EQ(drive.Sent()[1].cdb, (Bytes{0x43, 0x02, 0, 0, 0, 0, 2, 0, 200, 0}));
    EXPECT_EQ(drive.Sent()[0].senseLength, 18u);
    ASSERT_EQ(tracks.size(), 1u);
    // The descriptor's bytes 4 to 7 sit at reply offsets 8 to 11. Setting 9, 10 and 11 to 1, 2 and
    // 3 gives {0, 1, 2, 3}.
    EXPECT_EQ(tracks[0].msf, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
}

TEST_F(Commands, TrackTableFailsWhenEitherPassFails) {
    // On the pass whose index equals failing, the status 0x04 takes the place of completed. This
    // covers a failure on the first pass and a failure on the second.
    for (int failing = 0; failing < 2; ++failing) {
        // A new fake per round keeps answers left over from the previous round out of its queue.
        FakeDrive fresh;
        for (int pass = 0; pass < 2; ++pass) {
            fresh.Answer({true, Bytes(200), {}, pass == failing ? 0x04u : kStatusCompleted});
        }
        std::uint8_t first = 1;
        std::uint8_t last = 0;
        std::vector<CDC_TOC_DESC> tracks;
        EXPECT_FALSE(ReadTrackTable(*fresh.handle, first, last, tracks)) << failing;
    }
}

// Verdicts: what each kind of command makes of an undelivered command, a sense key, and a
// status other than completed.
struct VerdictCase {
    const char* name;
    // Each row returns its verdict as a bool. For ReadSessionInfo, a non-empty reply counts as
    // success.
    std::function<bool(CDC_HANDLE1&)> send;
    bool withSenseKey;   // result when the drive answers with a sense key
    bool withBadStatus;  // result when the path reports a status other than completed
};

// StartStopUnit, RezeroUnit, ModeSelect10 and WriteSectors fail on a sense key but pass a bad
// status. ReadSessionInfo does the reverse. The last four pass both, and only an undelivered
// command fails them.
std::vector<VerdictCase> VerdictCases() {
    return {
        {"StartStopUnit", [](CDC_HANDLE1& d) { return StartStopUnit(d, true); }, false, true},
        {"RezeroUnit", [](CDC_HANDLE1& d) { return RezeroUnit(d); }, false, true},
        {"ModeSelect10", [](CDC_HANDLE1& d) { return ModeSelect10(d, true, false, kParameters); },
         false, true},
        {"WriteSectors", [](CDC_HANDLE1& d) { return WriteSectors(d, 0, 4, kWriteData); }, false,
         true},
        {"ReadSessionInfo", [](CDC_HANDLE1& d) { return !ReadSessionInfo(d, 1).empty(); }, true,
         false},
        {"SetCdSpeed", [](CDC_HANDLE1& d) { return SetCdSpeed(d, 0xFFFF, 0xFFFF); }, true, true},
        {"SynchronizeCache", [](CDC_HANDLE1& d) { return SynchronizeCache(d); }, true, true},
        {"CloseTrackSession",
         [](CDC_HANDLE1& d) { return CloseTrackSession(d, false, true, true); }, true, true},
        {"BlankDisc", [](CDC_HANDLE1& d) { return BlankDisc(d, false); }, true, true},
    };
}

class Verdicts : public Commands, public ::testing::WithParamInterface<VerdictCase> {};

// Each scenario uses its own fake, so nothing queued for one can answer another.
TEST_P(Verdicts, JudgeTheAnswer) {
    const VerdictCase& c = GetParam();
    {
        FakeDrive d;
        EXPECT_TRUE(c.send(*d.handle)) << "clean answer";
    }
    {
        FakeDrive d;
        // An undelivered command fails every row, whatever its two columns say.
        d.Answer({false, {}, {}, 0});
        EXPECT_FALSE(c.send(*d.handle)) << "not delivered";
    }
    {
        FakeDrive d;
        // A medium-error sense, key 3, under a completed status.
        d.Answer({true, {}, FixedSense(0x03, 0x0C, 0x00), kStatusCompleted});
        EXPECT_EQ(c.send(*d.handle), c.withSenseKey) << "sense key";
    }
    {
        FakeDrive d;
        // Status 0x04 with no sense bytes at all.
        d.Answer({true, {}, {}, 0x04});
        EXPECT_EQ(c.send(*d.handle), c.withBadStatus) << "status";
    }
}

INSTANTIATE_TEST_SUITE_P(Mmc, Verdicts, ::testing::ValuesIn(VerdictCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Commands, StatusFlagsAndOverrunStillCount) {
    // Each of these five status words must still yield the whole reply when the command was
    // delivered.
    for (std::uint32_t status : {0x01u, 0x12u, 0x41u, 0x81u, 0xD2u}) {
        FakeDrive d;
        d.Answer({true, Bytes(32, 1), {}, status});
        // The 32 bytes come back unchanged, 32 being the length ReadSessionInfo asks for.
        EXPECT_EQ(ReadSessionInfo(*d.handle, 1), Bytes(32, 1)) << status;
    }
}

// ExecuteCommand refuses a null handle, a default handle with no transport, and a handle of an
// unknown kind.
TEST_F(Commands, NothingWithoutDriveOrTransport) {
    CDC_COMMAND command;
    EXPECT_FALSE(ExecuteCommand(nullptr, command));
    CDC_HANDLE1 empty;
    EXPECT_FALSE(ExecuteCommand(&empty, command));
    FakeDrive odd;
    // The kind is forced to a value cast from 7. The handle still has its fake transport, and the
    // empty Sent() shows the refusal comes before it is reached.
    odd.handle->kind = static_cast<CdcAccessKind>(7);
    EXPECT_FALSE(ExecuteCommand(odd.handle.get(), command));
    EXPECT_TRUE(odd.Sent().empty());
}

struct UnitCase {
    const char* name;
    ScriptedReply reply;
    bool result;
    bool mediaPresent;
};

class TestUnitReadyAnswers : public Commands, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(TestUnitReadyAnswers, GiveMediaPresence) {
    const UnitCase& c = GetParam();
    drive.Answer(c.reply);
    // The out value starts as the opposite of the expected one, so a call that leaves it untouched
    // cannot pass.
    bool mediaPresent = !c.mediaPresent;
    EXPECT_EQ(TestUnitReady(*drive.handle, mediaPresent), c.result);
    // The out value is only checked when the call succeeds.
    if (c.result) {
        EXPECT_EQ(mediaPresent, c.mediaPresent);
    }
}

// Not-ready sense (key 2) means success with no medium, and extra status bits are accepted. Unit
// attention, an overrun status and an undelivered command all fail. For ReadSessionInfo, by
// contrast, an overrun status still counts.
INSTANTIATE_TEST_SUITE_P(
    Mmc, TestUnitReadyAnswers,
    ::testing::Values(
        UnitCase{"Ready", {true, {}, {}, kStatusCompleted}, true, true},
        UnitCase{"ReadyWithFlags", {true, {}, {}, kStatusCompleted | 0x40}, true, true},
        UnitCase{
            "NoMedium", {true, {}, FixedSense(0x02, 0x3A, 0x00), kStatusCompleted}, true, false},
        UnitCase{"BecomingReady",
                 {true, {}, FixedSense(0x02, 0x04, 0x01), kStatusCompleted},
                 true,
                 false},
        UnitCase{"UnitAttention",
                 {true, {}, FixedSense(0x06, 0x28, 0x00), kStatusCompleted},
                 false,
                 false},
        UnitCase{"Overrun", {true, {}, {}, kStatusDataOverUnderrun}, false, false},
        UnitCase{"NotDelivered", {false, {}, {}, 0}, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The buffer holds fewer than one whole 2048-byte sector (1024 / 2048 = 0), or is empty, or the
// count is 0. In each case the call succeeds with nothing sent.
TEST_F(Commands, ReadCdSectorsWithAHalfSectorBufferSendsNothing) {
    Bytes buffer(1024);
    EXPECT_TRUE(ReadCdSectors(*drive.handle, 0, 1, buffer));
    Bytes none;
    EXPECT_TRUE(ReadCdSectors(*drive.handle, 0, 10, none));
    Bytes room(4096);
    EXPECT_TRUE(ReadCdSectors(*drive.handle, 0, 0, room));
    EXPECT_TRUE(drive.Sent().empty());
}

TEST_F(Commands, ReadCdSectorsFillsTheBuffer) {
    drive.Answer({true, Bytes(2 * 2048, 0xAB), {}, kStatusCompleted});
    Bytes buffer(2 * 2048);
    ASSERT_TRUE(ReadCdSectors(*drive.handle, 16, 2, buffer));
    EXPECT_EQ(buffer, Bytes(2 * 2048, 0xAB));
}

// A medium error is a plain failure. It does not switch the handle to READ(10).
TEST_F(Commands, ReadCdSectorsFailsOnAMediumError) {
    drive.Answer({true, {}, FixedSense(0x03, 0x11, 0x00), kStatusCompleted});
    Bytes buffer(2048);
    EXPECT_FALSE(ReadCdSectors(*drive.handle, 16, 1, buffer));
    EXPECT_EQ(drive.Sent().size(), 1u);
    EXPECT_FALSE(drive.handle->readCdRefused);
}

// After the sense that SenseWords names INVALID COMMAND OPERATION CODE, the same read is retried
// as READ(10). The retry sets readCdRefused on the handle so that later reads skip READ CD.
TEST_F(Commands, ReadCdRefusedFallsBackToRead10AndRemembers) {
    drive.Answer({true, {}, FixedSense(0x05, 0x20, 0x00), kStatusCompleted});
    drive.Answer({true, Bytes(3 * 2048, 0x42), {}, kStatusCompleted});
    Bytes buffer(3 * 2048);
    ASSERT_TRUE(ReadCdSectors(*drive.handle, 0x00010203, 3, buffer));
    EXPECT_EQ(buffer, Bytes(3 * 2048, 0x42));
    ASSERT_EQ(drive.Sent().size(), 2u);
    EXPECT_EQ(drive.Sent()[0].cdb[0], 0xBE);
    // READ(10) carries the same LBA in bytes 2 to 5 and the count in byte 8, with the full 3 *
    // 2048 data length.
    EXPECT_EQ(drive.Sent()[1].cdb, (Bytes{0x28, 0, 0x00, 0x01, 0x02, 0x03, 0, 0, 3, 0}));
    EXPECT_EQ(drive.Sent()[1].dataLength, 3u * 2048);
    EXPECT_EQ(drive.Sent()[1].senseLength, 18u);

    // Later reads go to READ(10) at once, and its sense still counts.
    drive.Answer({true, {}, FixedSense(0x03, 0x11, 0x00), kStatusCompleted});
    // This read goes straight to READ(10). The LBA 99 fits in byte 5, and the medium error fails
    // it.
    EXPECT_FALSE(ReadCdSectors(*drive.handle, 99, 1, buffer));
    ASSERT_EQ(drive.Sent().size(), 3u);
    EXPECT_EQ(drive.Sent()[2].cdb, (Bytes{0x28, 0, 0, 0, 0, 99, 0, 0, 1, 0}));
}

// INVALID FIELD IN CDB is also an illegal request, but it gives neither a retry nor the flag.
TEST_F(Commands, OtherIllegalRequestsDoNotFallBack) {
    drive.Answer({true, {}, FixedSense(0x05, 0x24, 0x00), kStatusCompleted});
    Bytes buffer(2048);
    EXPECT_FALSE(ReadCdSectors(*drive.handle, 0, 1, buffer));
    EXPECT_EQ(drive.Sent().size(), 1u);
    EXPECT_FALSE(drive.handle->readCdRefused);
}

// Bytes 6 and 7 hold the block descriptor length. 248 puts the page at 8 + 248 = 256, the end of
// the reply, so decoding fails even though the command was delivered.
TEST_F(Commands, CapabilitiesWithABlockDescriptorOf248Fail) {
    Bytes reply(256);
    reply[7] = 248;
    drive.Answer({true, reply, {}, kStatusCompleted});
    CDC_CAPABILITIES caps;
    EXPECT_FALSE(ReadCapabilities(*drive.handle, caps));
}

// The page starts at offset 8. Page byte 3 = 0x01 sets writesCdR, the count in page bytes 30 and
// 31 is 2, and each 4-byte descriptor from page offset 32 carries its speed in bytes 2 and 3.
TEST_F(Commands, WriteSpeedsListIsClearedAndFilled) {
    Bytes reply(256);
    reply[8] = 0x2A;
    reply[9] = 0x30;
    reply[8 + 3] = 0x01;
    reply[8 + 31] = 2;
    reply[8 + 32 + 2] = 0x21;
    reply[8 + 32 + 3] = 0x13;
    reply[8 + 36 + 2] = 0x05;
    reply[8 + 36 + 3] = 0x83;
    drive.Answer({true, reply, {}, kStatusCompleted});
    CDC_CAPABILITIES caps;
    // The five stale entries must be gone afterwards, so the list is cleared before it is filled.
    std::vector<CDC_WRITE_SPEED_DESC> speeds(5);
    ASSERT_TRUE(ReadWriteSpeeds(*drive.handle, caps, speeds));
    ASSERT_EQ(speeds.size(), 2u);
    EXPECT_EQ(speeds[0].speed, 0x2113);
    EXPECT_EQ(speeds[1].speed, 0x0583);
    EXPECT_EQ(caps.writesCdR, 1);

    // A failed delivery also leaves the list empty rather than holding the previous speeds.
    drive.Answer({false, {}, {}, 0});
    EXPECT_FALSE(ReadWriteSpeeds(*drive.handle, caps, speeds));
    EXPECT_TRUE(speeds.empty());
}

// The all-zero reply has a length of 0 in bytes 0 and 1 and is refused. reply[1] = 32 gives a
// length. The low two bits of 0x0E give discStatus 2.
TEST_F(Commands, DiscInformationNeedsALength) {
    CDC_DISC_INFO info;
    drive.Answer({true, Bytes(255), {}, kStatusCompleted});
    EXPECT_FALSE(ReadDiscInformation(*drive.handle, info));
    Bytes reply(255);
    reply[1] = 32;
    reply[2] = 0x0E;
    drive.Answer({true, reply, {}, kStatusCompleted});
    ASSERT_TRUE(ReadDiscInformation(*drive.handle, info));
    EXPECT_EQ(info.discStatus, 2);
}

TEST_F(Commands, WriteSendsTheDataAndRefusesOversizedBlocks) {
    ASSERT_TRUE(WriteSectors(*drive.handle, 0, 4, kWriteData));
    EXPECT_EQ(drive.Sent().front().dataOut, kWriteData);
    // 0x10000 is one more than the 16-bit count in bytes 7 and 8 holds, so the block is refused
    // before sending. ModeSelect10 does the same with a 65536-byte list, which is why only one
    // command is recorded.
    EXPECT_FALSE(WriteSectors(*drive.handle, 0, 0x10000, kWriteData));
    EXPECT_FALSE(ModeSelect10(*drive.handle, true, false, Bytes(0x10000)));
    EXPECT_EQ(drive.Sent().size(), 1u);
}

// With either legacy kind and a RefusingTransport in place, neither command reports success.
TEST_F(Commands, RefusedKindsDeliverNothing) {
    for (CdcAccessKind kind : {CdcAccessKind::CDC_ACCESS_DRIVER, CdcAccessKind::CDC_ACCESS_ASPI}) {
        CDC_HANDLE1 legacy;
        legacy.kind = kind;
        legacy.transport = std::make_unique<RefusingTransport>();
        bool media = false;
        EXPECT_FALSE(TestUnitReady(legacy, media));
        EXPECT_FALSE(SynchronizeCache(legacy));
    }
}

// Before the layer is ready the commands that need it refuse without sending.
TEST(CommandsBeforeReady, RefuseWithoutSending) {
    // Readiness is per process. If a Commands fixture already ran InitDriveLayer here, this test's
    // premise no longer holds.
    if (DriveLayer::Shared().DriveLayerReady()) {
        GTEST_SKIP() << "an earlier test in this process made the layer ready";
    }
    FakeDrive drive;
    bool media = false;
    CDC_CAPABILITIES caps;
    CDC_DISC_INFO info;
    std::uint8_t first = 1;
    std::uint8_t last = 0;
    std::vector<CDC_TOC_DESC> tracks;
    // TestUnitReady, ReadCapabilities, ReadDiscInformation and ReadTrackTable check readiness
    // before building a block.
    EXPECT_FALSE(TestUnitReady(*drive.handle, media));
    EXPECT_FALSE(ReadCapabilities(*drive.handle, caps));
    EXPECT_FALSE(ReadDiscInformation(*drive.handle, info));
    EXPECT_FALSE(ReadTrackTable(*drive.handle, first, last, tracks));
    EXPECT_TRUE(drive.Sent().empty());
    // Those without the readiness test still go out.
    EXPECT_TRUE(SynchronizeCache(*drive.handle));
    EXPECT_EQ(drive.Sent().size(), 1u);
}

}  // namespace
}  // namespace nerit::drive
