// The emulated writer answers command blocks sent straight to its transport as a CD-R/RW
// writer would, from the disc state file that it keeps between processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drive/emulated_disc_factory.h"
#include "drive/emulated_drive.h"
#include "drive/emulated_sense.h"
#include "tests/drive/emulated_drive_client.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

using drive::EmulatedDiscKind;
using drive::SenseCode;

// Every disc made from SmallImage holds this many sectors of volume.
constexpr std::uint32_t kImageSectors = 40;

// A small volume whose sectors past its descriptors each hold their own address.
Bytes SmallImage(std::string_view label) {
    ImageBuilder builder(kImageSectors);
    builder.Primary(16, label, SelfRecord(18));
    builder.Terminator(17);
    builder.Directory(18, {SelfRecord(18), ParentRecord(18)});
    // Sectors 19 to 39 get their own LBA, little-endian in their first four bytes, so a read can
    // be checked by address.
    for (std::uint32_t lba = 19; lba < kImageSectors; ++lba) {
        builder.PutLe32(std::uint64_t{lba} * 2048, lba);
    }
    return builder.Image();
}

Bytes Sectors(std::uint32_t count, std::uint8_t fill) {
    return Bytes(count * 2048, fill);
}

class EmulatedDriveTest : public ::testing::Test {
  protected:
    // Each call writes the two image files again and makes a new disc file named disc0, disc1 and
    // so on. Discs made earlier in the same test stay as they were. Faults are given by name and
    // are looked up with EmulatedFaultNamed.
    std::string Make(EmulatedDiscKind kind, std::vector<std::string> faults = {},
                     std::uint32_t sectors = drive::kDefaultBlankSectors) {
        drive::EmulatedDiscRecipe recipe;
        recipe.kind = kind;
        recipe.image = dir_.Write("one.iso", image_);
        recipe.secondImage = dir_.Write("two.iso", SmallImage("SECOND"));
        recipe.sectors = sectors;
        for (const std::string& fault : faults) {
            recipe.faults.push_back(*drive::EmulatedFaultNamed(fault));
        }
        const std::string path = dir_.File("disc" + std::to_string(count_++));
        std::string error;
        EXPECT_TRUE(drive::MakeEmulatedDisc(path, recipe, error)) << error;
        return path;
    }

    TempDir dir_;
    Bytes image_ = SmallImage("FIRST");
    int count_ = 0;
};

// All eight disc kinds, for tests that run on every kind.
const std::vector<EmulatedDiscKind> kAllKinds = {
    EmulatedDiscKind::kEmpty,     EmulatedDiscKind::kCdR,  EmulatedDiscKind::kCdRw,
    EmulatedDiscKind::kClosedCdR, EmulatedDiscKind::kData, EmulatedDiscKind::kTwoSession,
    EmulatedDiscKind::kAudio,     EmulatedDiscKind::kMixed};

// Both faults are set, and INQUIRY must answer all the same. Byte 0 is 0x05, and the 24 name bytes
// lie at offsets 8 to 31. The full reply is 36 bytes, so byte 36 is untouched. With an allocation
// length of 5, byte 4 still says 31 more bytes follow (36 − 5), but nothing past byte 4 is
// written.
TEST_F(EmulatedDriveTest, InquiryNamesTheDriveByItsKindWithinTheAllocationLength) {
    struct Case {
        EmulatedDiscKind kind;
        std::string name;
    };
    for (const Case& c : {Case{EmulatedDiscKind::kCdR, "NERIT   Emulated CD-R   "},
                          Case{EmulatedDiscKind::kCdRw, "NERIT   Emulated CD-RW  "},
                          Case{EmulatedDiscKind::kEmpty, "NERIT   Emulated CD-RW  "}}) {
        auto drive = OpenDrive(Make(c.kind, {"not-ready", "unit-attention"}));
        const DriveAnswer whole = SendIn(*drive, {0x12, 0, 0, 0, 0xFF, 0}, 256);
        EXPECT_EQ(whole.sense, drive::kNoSense);
        EXPECT_EQ(whole.data[0], 0x05);
        EXPECT_EQ(std::string(whole.data.begin() + 8, whole.data.begin() + 32), c.name);
        EXPECT_EQ(whole.data[36], kUntouched);
        const DriveAnswer cut = SendIn(*drive, {0x12, 0, 0, 0, 5, 0}, 256);
        EXPECT_EQ(cut.data[4], 31);
        EXPECT_EQ(cut.data[5], kUntouched);
    }
}

// Only the empty drive reports no medium; every disc kind is ready.
TEST_F(EmulatedDriveTest, TestUnitReadyPerDisc) {
    for (const EmulatedDiscKind kind : kAllKinds) {
        auto drive = OpenDrive(Make(kind));
        const DriveAnswer answer = SendOut(*drive, {0x00, 0, 0, 0, 0, 0});
        EXPECT_TRUE(answer.delivered);
        EXPECT_EQ(answer.sense,
                  kind == EmulatedDiscKind::kEmpty ? drive::kNoMedium : drive::kNoSense);
    }
}

// MODE SENSE(10) of page 0x2A with an allocation length of 0x0100. The page starts at byte 8,
// since no block descriptor follows the header. Its byte 3 is 0x05 on the CD-R writer and 0x07 on
// the CD-RW writer. Bytes 30 and 31 count five write-speed descriptors of four bytes each from
// page byte 32. Each speed is in the descriptor's last two bytes, from fastest to slowest.
TEST_F(EmulatedDriveTest, CapabilitiesPageListsWriteSpeedsAndWhatTheDriveWrites) {
    for (const auto& [kind, writes] :
         {std::pair{EmulatedDiscKind::kCdR, 0x05}, std::pair{EmulatedDiscKind::kCdRw, 0x07}}) {
        auto drive = OpenDrive(Make(kind));
        const DriveAnswer answer = SendIn(*drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 1, 0, 0}, 256);
        ASSERT_EQ(answer.sense, drive::kNoSense);
        const Bytes& d = answer.data;
        EXPECT_EQ(d[6] << 8 | d[7], 0);  // no block descriptor
        EXPECT_EQ(d[8] & 0x3F, 0x2A);
        EXPECT_GT(d[9], 20);
        EXPECT_EQ(d[8 + 3], writes);
        ASSERT_EQ(d[8 + 30] << 8 | d[8 + 31], 5);
        std::vector<int> speeds;
        for (std::size_t i = 0; i < 5; ++i) {
            speeds.push_back(d[8 + 32 + 4 * i + 2] << 8 | d[8 + 32 + 4 * i + 3]);
        }
        EXPECT_EQ(speeds, (std::vector<int>{7056, 5644, 4234, 2822, 1411}));
    }
    auto drive = OpenDrive(Make(EmulatedDiscKind::kCdRw));
    // Page 0x05 cannot be read through MODE SENSE, although MODE SELECT accepts it.
    EXPECT_EQ(SendIn(*drive, {0x5A, 0, 0x05, 0, 0, 0, 0, 1, 0, 0}, 256).sense,
              drive::kInvalidFieldInCdb);
    // With an allocation length of 10, nothing past byte 9 is written.
    const DriveAnswer cut = SendIn(*drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 10, 0}, 256);
    EXPECT_EQ(cut.data[10], kUntouched);
}

TEST_F(EmulatedDriveTest, ModeSelectChecksTheWriteParametersFieldByField) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        SenseCode sense;
    };
    // Each case changes one byte of the default page. Byte 2 takes write types 1 and 2 and the
    // test-write bit, but not 0 or 3. Byte 3 takes track mode 5 and a multisession value of 0xC0,
    // but not mode 0 or 0x80. Byte 4 must keep its block type. A different page code or page
    // length is refused.
    const std::vector<Case> cases = {
        {"track at once", 2, 0x01, drive::kNoSense},
        {"session at once", 2, 0x02, drive::kNoSense},
        {"test write", 2, 0x11, drive::kNoSense},
        {"packet writing", 2, 0x00, drive::kInvalidFieldInParameters},
        {"raw writing", 2, 0x03, drive::kInvalidFieldInParameters},
        {"audio track mode", 3, 0x00, drive::kInvalidFieldInParameters},
        {"incremental data mode", 3, 0x05, drive::kNoSense},
        {"reserved multisession", 3, 0x84, drive::kInvalidFieldInParameters},
        {"multisession", 3, 0xC4, drive::kNoSense},
        {"raw data blocks", 4, 0x00, drive::kInvalidFieldInParameters},
        {"Mode 2 blocks", 4, 0x0A, drive::kInvalidFieldInParameters},
        {"another page", 0, 0x2A, drive::kInvalidFieldInParameters},
        {"page length", 1, 0x10, drive::kInvalidFieldInParameters},
    };
    auto drive = OpenDrive(Make(EmulatedDiscKind::kCdRw));
    for (const Case& c : cases) {
        Bytes page = WriteParametersPage(false, false);
        page[c.offset] = c.value;
        EXPECT_EQ(SelectWriteParameters(*drive, page).sense, c.sense) << c.what;
    }
    // A header whose byte 7 announces an 8-byte block descriptor is refused as an invalid field.
    Bytes withDescriptor(8, 0);
    withDescriptor[7] = 8;
    EXPECT_EQ(SendOut(*drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 8, 0}, withDescriptor).sense,
              drive::kInvalidFieldInParameters);
    // The command claims 60 bytes but only 8 are supplied, which is reported as a parameter list
    // length error.
    EXPECT_EQ(SendOut(*drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, withDescriptor).sense,
              drive::kParameterListLength);
}

TEST_F(EmulatedDriveTest, DiscInformationPerDisc) {
    struct Case {
        EmulatedDiscKind kind;
        std::uint8_t status;  // byte 2
        std::uint8_t sessions, firstLast, lastLast;
        std::array<std::uint8_t, 4> leadOut;
    };
    // Byte 2 is 0x10 only on the blank CD-RW and 0x00 on the blank CD-R. Every finished disc gives
    // 0x0E. Audio and mixed discs have three tracks in one session, and the two-session disc has
    // its second track in session two. Only the blank discs give a lead-out of 79:59:74 in bytes
    // 21 to 23; the others set byte 21 to 0xFF.
    const std::vector<Case> cases = {
        {EmulatedDiscKind::kCdR, 0x00, 1, 1, 1, {79, 59, 74}},
        {EmulatedDiscKind::kCdRw, 0x10, 1, 1, 1, {79, 59, 74}},
        {EmulatedDiscKind::kClosedCdR, 0x0E, 1, 1, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {EmulatedDiscKind::kData, 0x0E, 1, 1, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {EmulatedDiscKind::kTwoSession, 0x0E, 2, 2, 2, {0xFF, 0xFF, 0xFF, 0xFF}},
        {EmulatedDiscKind::kAudio, 0x0E, 1, 1, 3, {0xFF, 0xFF, 0xFF, 0xFF}},
        {EmulatedDiscKind::kMixed, 0x0E, 1, 1, 3, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        auto drive = OpenDrive(Make(c.kind));
        const DriveAnswer answer = SendIn(*drive, {0x51, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 255);
        ASSERT_EQ(answer.sense, drive::kNoSense);
        const Bytes& d = answer.data;
        EXPECT_EQ(d[2], c.status) << static_cast<int>(c.kind);
        EXPECT_EQ(d[4], c.sessions);
        EXPECT_EQ(d[5], c.firstLast);
        EXPECT_EQ(d[6], c.lastLast);
        if (c.leadOut[0] == 0xFF) {
            EXPECT_EQ(d[21], 0xFF);
        } else {
            EXPECT_EQ((std::array<std::uint8_t, 3>{d[21], d[22], d[23]}),
                      (std::array<std::uint8_t, 3>{c.leadOut[0], c.leadOut[1], c.leadOut[2]}));
        }
        // The reply is 34 bytes, so byte 34 stays untouched.
        EXPECT_EQ(d[34], kUntouched);
    }
    auto empty = OpenDrive(Make(EmulatedDiscKind::kEmpty));
    EXPECT_EQ(SendIn(*empty, {0x51, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 255).sense, drive::kNoMedium);
}

// Track starts (LBA) and the lead-out, as format 0 lists them.
struct TocCase {
    EmulatedDiscKind kind;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> tracks;  // control, start
    std::uint32_t leadOut;
};

TEST_F(EmulatedDriveTest, TableOfContentsInLbaAndMsfPerDisc) {
    // The second session's track starts 11400 sectors after the first session's 40, at LBA 11440.
    const std::uint32_t second = kImageSectors + 11400;
    // Data tracks carry control 0x14 and audio tracks 0x10. The lead-out is where the last track
    // ends: 300 sectors per audio track.
    const std::vector<TocCase> cases = {
        {EmulatedDiscKind::kData, {{0x14, 0}}, kImageSectors},
        {EmulatedDiscKind::kTwoSession, {{0x14, 0}, {0x14, second}}, second + kImageSectors},
        {EmulatedDiscKind::kAudio, {{0x10, 0}, {0x10, 300}, {0x10, 600}}, 900},
        {EmulatedDiscKind::kMixed,
         {{0x14, 0}, {0x10, kImageSectors}, {0x10, kImageSectors + 300}},
         kImageSectors + 600},
    };
    for (const TocCase& c : cases) {
        auto drive = OpenDrive(Make(c.kind));
        for (const bool msf : {false, true}) {
            const std::uint8_t byte1 = msf ? 0x02 : 0x00;
            {
                const DriveAnswer answer =
                    SendIn(*drive, {0x43, byte1, 0, 0, 0, 0, 1, 0, 200, 0}, 200);
                ASSERT_EQ(answer.sense, drive::kNoSense);
                const Bytes& d = answer.data;
                ASSERT_EQ(d[3], c.tracks.size());
                ASSERT_EQ((d[0] << 8 | d[1]) + 2, 4 + 8 * (c.tracks.size() + 1));
                for (std::size_t i = 0; i <= c.tracks.size(); ++i) {
                    const std::size_t at = 4 + 8 * i;
                    const bool leadOut = i == c.tracks.size();
                    const std::uint32_t lba = leadOut ? c.leadOut : c.tracks[i].second;
                    EXPECT_EQ(d[at + 2], leadOut ? 0xAA : i + 1);
                    if (!leadOut) {
                        EXPECT_EQ(d[at + 1], c.tracks[i].first);
                    }
                    // MSF counts 150 frames before LBA 0. LBA 11440 is 11590 frames, so 11590 /
                    // 4500 = 2 minutes, 154 % 60 = 34 seconds and 11590 % 75 = 40 frames, or
                    // 02:34:40.
                    const std::uint32_t frames = lba + 150;
                    const std::uint32_t expected =
                        msf ? (frames / 4500) << 16 | (frames / 75 % 60) << 8 | frames % 75 : lba;
                    EXPECT_EQ(static_cast<std::uint32_t>(d[at + 4] << 24 | d[at + 5] << 16 |
                                                         d[at + 6] << 8 | d[at + 7]),
                              expected);
                }
            }
        }
        // Session information can be asked for with format 1 in byte 2 or with 0x40 in the control
        // byte, and both answers must match. Its length field of 10 means 12 bytes. Byte 6 is the
        // first track of the last session, and bytes 8 to 11 hold its start: 11440 is 0x2CB0, so
        // byte 10 is 0x2C and byte 11 is 0xB0.
        const DriveAnswer session = SendIn(*drive, {0x43, 0, 0x01, 0, 0, 0, 0, 0, 32, 0}, 32);
        const DriveAnswer older = SendIn(*drive, {0x43, 0, 0, 0, 0, 0, 0, 0, 32, 0x40}, 32);
        ASSERT_EQ(session.sense, drive::kNoSense);
        EXPECT_EQ(session.data, older.data);
        EXPECT_EQ(session.data[1], 10);
        const bool two = c.kind == EmulatedDiscKind::kTwoSession;
        EXPECT_EQ(session.data[6], two ? 2 : 1);
        EXPECT_EQ(session.data[11], two ? (second & 0xFF) : 0);
        EXPECT_EQ(session.data[10], two ? (second >> 8) : 0);
        const DriveAnswer sessionMsf = SendIn(*drive, {0x43, 0x02, 0x01, 0, 0, 0, 0, 0, 32, 0}, 32);
        const std::uint32_t frames = (two ? second : 0) + 150;
        EXPECT_EQ(sessionMsf.data[9], frames / 4500);
        EXPECT_EQ(sessionMsf.data[10], frames / 75 % 60);
        EXPECT_EQ(sessionMsf.data[11], frames % 75);
    }
    // A blank CD-R has no table of contents to give.
    auto blank = OpenDrive(Make(EmulatedDiscKind::kCdR));
    EXPECT_EQ(SendIn(*blank, {0x43, 0, 0, 0, 0, 0, 1, 0, 200, 0}, 200).sense,
              drive::kInvalidFieldInCdb);
}

TEST_F(EmulatedDriveTest, ReadCdGivesDataSectorsAndRefusesAudioReadAsData) {
    auto data = OpenDrive(Make(EmulatedDiscKind::kData));
    // Sector 0 onward gives the image byte for byte, and READ(10) of sectors 16 and 17 matches it
    // too.
    const DriveAnswer whole = ReadCd(*data, 0, kImageSectors);
    ASSERT_EQ(whole.sense, drive::kNoSense);
    EXPECT_EQ(whole.data, image_);
    const DriveAnswer read10 = SendIn(*data, {0x28, 0, 0, 0, 0, 16, 0, 0, 2, 0}, 2 * 2048);
    EXPECT_EQ(read10.sense, drive::kNoSense);
    EXPECT_TRUE(std::equal(read10.data.begin(), read10.data.end(), image_.begin() + 16 * 2048));
    // Sectors 39 and 40 run past the 40-sector track, so the read is refused.
    EXPECT_EQ(ReadCd(*data, kImageSectors - 1, 2).sense, drive::kAddressOutOfRange);

    auto mixed = OpenDrive(Make(EmulatedDiscKind::kMixed));
    EXPECT_EQ(ReadCd(*mixed, 0, kImageSectors).data, image_);
    // Sector 40 begins the first audio track of the mixed disc. A 2048-byte data read of it is
    // refused, through both READ CD and READ(10).
    EXPECT_EQ(ReadCd(*mixed, kImageSectors, 1).sense, drive::kIllegalModeForTrack);
    EXPECT_EQ(SendIn(*mixed, {0x28, 0, 0, 0, 0, kImageSectors, 0, 0, 1, 0}, 2048).sense,
              drive::kIllegalModeForTrack);
    // With type 1 and 2352-byte sectors the audio reads. The checks expect byte 0 of sector 40 to
    // be (40 × 7) mod 256 = 24 and byte 1 of sector 41 to be (41 × 7 + 1) mod 256 = 32. The data
    // sector 0 read as type 1 is refused.
    const DriveAnswer audio = ReadCd(*mixed, kImageSectors, 2, 1, 2352);
    ASSERT_EQ(audio.sense, drive::kNoSense);
    EXPECT_EQ(audio.data[0], static_cast<std::uint8_t>(kImageSectors * 7));
    EXPECT_EQ(audio.data[2352 + 1], static_cast<std::uint8_t>((kImageSectors + 1) * 7 + 1));
    EXPECT_EQ(ReadCd(*mixed, 0, 1, 1, 2352).sense, drive::kIllegalModeForTrack);
}

TEST_F(EmulatedDriveTest, WritesGoToTheNextWritableAddressOnly) {
    // The blank disc has 1000 sectors. A write at 999 of two sectors ends past 1000 and gets out
    // of range, not invalid address, although 0 is the only writable address at that point.
    auto drive = OpenDrive(Make(EmulatedDiscKind::kCdR, {}, 1000));
    EXPECT_EQ(Write10(*drive, 5, Sectors(1, 1)).sense, drive::kInvalidWriteAddress);
    EXPECT_EQ(Write10(*drive, 999, Sectors(2, 1)).sense, drive::kAddressOutOfRange);
    // Three sectors at 0 move the next writable address to 3. Rewriting 0 is then refused and 3 is
    // accepted, and the readback shows the boundary between the writes at byte 3 × 2048 = 6144.
    EXPECT_EQ(Write10(*drive, 0, Sectors(3, 0x11)).sense, drive::kNoSense);
    EXPECT_EQ(Write10(*drive, 0, Sectors(1, 0x22)).sense, drive::kInvalidWriteAddress);
    EXPECT_EQ(Write10(*drive, 3, Sectors(2, 0x22)).sense, drive::kNoSense);
    const DriveAnswer back = ReadCd(*drive, 0, 5);
    ASSERT_EQ(back.sense, drive::kNoSense);
    EXPECT_EQ(back.data[3 * 2048 - 1], 0x11);
    EXPECT_EQ(back.data[3 * 2048], 0x22);

    auto pressed = OpenDrive(Make(EmulatedDiscKind::kData));
    // A pressed data disc cannot be written at all, even right past its volume.
    EXPECT_EQ(Write10(*pressed, kImageSectors, Sectors(1, 0)).sense, drive::kIncompatibleMedium);
}

TEST_F(EmulatedDriveTest, ATestWriteLeavesTheDiscBlank) {
    const std::string path = Make(EmulatedDiscKind::kCdR, {}, 1000);
    auto drive = OpenDrive(path);
    // A test-write page makes the drive accept writes without recording them.
    ASSERT_EQ(SelectWriteParameters(*drive, WriteParametersPage(true, false)).sense,
              drive::kNoSense);
    EXPECT_EQ(Write10(*drive, 0, Sectors(4, 1)).sense, drive::kNoSense);
    EXPECT_EQ(Write10(*drive, 7, Sectors(4, 1)).sense, drive::kInvalidWriteAddress);
    // Closing the session with byte 2 set to 2 succeeds. On reopening, the disc still reports
    // status 0x00 and has no sector 0 to read.
    EXPECT_EQ(SendOut(*drive, {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}).sense, drive::kNoSense);
    auto again = OpenDrive(path);
    EXPECT_EQ(SendIn(*again, {0x51, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 255).data[2], 0x00);
    EXPECT_EQ(ReadCd(*again, 0, 1).sense, drive::kAddressOutOfRange);
}

TEST_F(EmulatedDriveTest, ClosingTheSessionCompletesTheDiscOrLeavesItAppendable) {
    for (const bool multisession : {false, true}) {
        // The disc holds 20000 sectors, enough for a second session at 10 + 11400.
        const std::string path = Make(EmulatedDiscKind::kCdR, {}, 20000);
        {
            // The drive is closed at the end of this scope, before the disc file is opened again.
            auto drive = OpenDrive(path);
            ASSERT_EQ(SelectWriteParameters(*drive, WriteParametersPage(false, multisession)).sense,
                      drive::kNoSense);
            ASSERT_EQ(Write10(*drive, 0, Sectors(10, 0x5A)).sense, drive::kNoSense);
            const DriveAnswer writing = SendIn(*drive, {0x51, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 255);
            EXPECT_EQ(writing.data[2], 0x05);  // incomplete disc, incomplete session
            // The data is synchronized, then the session is closed with byte 2 set to 3.
            EXPECT_EQ(SendOut(*drive, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense, drive::kNoSense);
            EXPECT_EQ(SendOut(*drive, {0x5B, 0, 0x03, 0, 0, 0, 0, 0, 0, 0}).sense, drive::kNoSense);
        }
        // Another process: the disc it finds is the one the first one closed.
        auto next = OpenDrive(path);
        const DriveAnswer info = SendIn(*next, {0x51, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 255);
        // Without multisession the disc is complete (2) and has one session. With multisession it
        // stays appendable (1) and reports two sessions. The written data reads back either way,
        // and sector 10 can no longer be written.
        EXPECT_EQ(info.data[2] & 0x03, multisession ? 1 : 2);
        EXPECT_EQ(info.data[4], multisession ? 2 : 1);
        EXPECT_EQ(ReadCd(*next, 0, 10).data, Sectors(10, 0x5A));
        EXPECT_EQ(Write10(*next, 10, Sectors(1, 0)).sense, drive::kInvalidWriteAddress);
        // The next session's first address, 11400 sectors past the end of the written data, can be
        // written only on an appendable disc.
        EXPECT_EQ(Write10(*next, 10 + 11400, Sectors(1, 0)).sense,
                  multisession ? drive::kNoSense : drive::kInvalidWriteAddress);
    }
}

TEST_F(EmulatedDriveTest, BlankErasesACdRwAndIsRefusedOnACdR) {
    const std::string path = Make(EmulatedDiscKind::kCdRw, {}, 1000);
    {
        auto drive = OpenDrive(path);
        ASSERT_EQ(Write10(*drive, 0, Sectors(2, 7)).sense, drive::kNoSense);
        ASSERT_EQ(SendOut(*drive, {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}).sense, drive::kNoSense);
        // On the CD-RW, BLANK with 0x01 in byte 1 succeeds after a write and a close. Reopened,
        // the disc is back to status 0x10 and takes a write at 0.
        EXPECT_EQ(SendOut(*drive, {0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense,
                  drive::kNoSense);
    }
    auto drive = OpenDrive(path);
    EXPECT_EQ(SendIn(*drive, {0x51, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 255).data[2], 0x10);
    EXPECT_EQ(Write10(*drive, 0, Sectors(1, 9)).sense, drive::kNoSense);
    for (const EmulatedDiscKind kind :
         {EmulatedDiscKind::kCdR, EmulatedDiscKind::kClosedCdR, EmulatedDiscKind::kData}) {
        auto other = OpenDrive(Make(kind));
        // The same blank is refused on every disc that cannot be erased.
        EXPECT_EQ(SendOut(*other, {0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense,
                  drive::kIncompatibleMedium);
    }
}

TEST_F(EmulatedDriveTest, InjectedFaults) {
    // Sectors 18 to 21 include the unreadable sector 20, so the read fails; 21 to 24 read.
    auto unreadable = OpenDrive(Make(EmulatedDiscKind::kData, {"unreadable=20"}));
    EXPECT_EQ(ReadCd(*unreadable, 18, 4).sense, drive::kReadError);
    EXPECT_EQ(ReadCd(*unreadable, 21, 4).sense, drive::kNoSense);

    // Sectors 0 to 3 include sector 2, which fails to write. A failed write leaves the next
    // writable address at 0, so two sectors at 0 go through.
    auto writeError = OpenDrive(Make(EmulatedDiscKind::kCdR, {"write-error=2"}, 100));
    EXPECT_EQ(Write10(*writeError, 0, Sectors(4, 1)).sense, drive::kWriteError);
    EXPECT_EQ(Write10(*writeError, 0, Sectors(2, 1)).sense, drive::kNoSense);

    // Sector 1 is accepted but reads back changed, while its neighbours read what was written.
    auto corrupt = OpenDrive(Make(EmulatedDiscKind::kCdR, {"corrupt=1"}, 100));
    EXPECT_EQ(Write10(*corrupt, 0, Sectors(3, 0x42)).sense, drive::kNoSense);
    const DriveAnswer back = ReadCd(*corrupt, 0, 3);
    EXPECT_EQ(back.data[0], 0x42);
    EXPECT_NE(back.data[2048], 0x42);
    EXPECT_EQ(back.data[2 * 2048], 0x42);

    // With not-ready, INQUIRY still answers, but commands that need the disc report not ready.
    const std::string notReadyPath = Make(EmulatedDiscKind::kData, {"not-ready"});
    auto notReady = OpenDrive(notReadyPath);
    EXPECT_EQ(SendIn(*notReady, {0x12, 0, 0, 0, 0xFF, 0}, 255).sense, drive::kNoSense);
    EXPECT_EQ(SendOut(*notReady, {0x00, 0, 0, 0, 0, 0}).sense, drive::kNotReady);
    EXPECT_EQ(ReadCd(*notReady, 0, 1).sense, drive::kNotReady);

    const std::string attentionPath = Make(EmulatedDiscKind::kData, {"unit-attention"});
    // Medium changed is reported once, then cleared for that opening. It comes back each time the
    // file is opened again, as the second pass shows.
    for (int opening = 0; opening < 2; ++opening) {
        auto drive = OpenDrive(attentionPath);
        EXPECT_EQ(SendIn(*drive, {0x12, 0, 0, 0, 0xFF, 0}, 255).sense, drive::kNoSense);
        EXPECT_EQ(SendOut(*drive, {0x00, 0, 0, 0, 0, 0}).sense, drive::kMediumChanged);
        EXPECT_EQ(SendOut(*drive, {0x00, 0, 0, 0, 0, 0}).sense, drive::kNoSense);
    }
}

TEST_F(EmulatedDriveTest, CommandsWithoutDataOnAnEmptyDriveAndADataDisc) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> cdb;
        SenseCode empty;
        SenseCode data;
    };
    // Load, eject and the fastest speed succeed even with no disc. Format unit is an unknown
    // opcode on both drives. The close and blank cases refuse what a pressed disc cannot do, or a
    // function field they do not support.
    const std::vector<Case> cases = {
        {"load", {0x1B, 0, 0, 0, 0x03, 0}, drive::kNoSense, drive::kNoSense},
        {"eject", {0x1B, 0, 0, 0, 0x02, 0}, drive::kNoSense, drive::kNoSense},
        {"rezero", {0x01, 0, 0, 0, 0, 0}, drive::kNoMedium, drive::kNoSense},
        {"fastest",
         {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
         drive::kNoSense,
         drive::kNoSense},
        {"synchronize", {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, drive::kNoMedium, drive::kNoSense},
        {"close a pressed disc",
         {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0},
         drive::kNoMedium,
         drive::kIncompatibleMedium},
        {"close nothing",
         {0x5B, 0, 0x00, 0, 0, 0, 0, 0, 0, 0},
         drive::kNoMedium,
         drive::kInvalidFieldInCdb},
        {"blank a track",
         {0xA1, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         drive::kNoMedium,
         drive::kInvalidFieldInCdb},
        {"format unit", {0x04, 0, 0, 0, 0, 0}, drive::kInvalidOpcode, drive::kInvalidOpcode},
    };
    auto empty = OpenDrive(Make(EmulatedDiscKind::kEmpty));
    auto data = OpenDrive(Make(EmulatedDiscKind::kData));
    for (const Case& c : cases) {
        // The block is built by hand rather than through Send, so the status is not asserted.
        // Sense byte 2 is compared whole, not masked.
        drive::CDC_COMMAND command;
        command.cdbLength = static_cast<std::uint32_t>(c.cdb.size());
        std::copy(c.cdb.begin(), c.cdb.end(), command.cdb.begin());
        command.senseLength = drive::kSenseBytes;
        ASSERT_TRUE(empty->Execute(command));
        EXPECT_EQ((SenseCode{command.sense[2], command.sense[12], command.sense[13]}), c.empty)
            << c.what;
        // The sense is cleared so that the data drive's answer cannot be mistaken for the empty
        // drive's.
        command.sense = {};
        ASSERT_TRUE(data->Execute(command));
        EXPECT_EQ((SenseCode{command.sense[2], command.sense[12], command.sense[13]}), c.data)
            << c.what;
    }
    // READ CAPACITY gives the last LBA, 39, and a block length of 2048 (0x0800), both big-endian.
    const DriveAnswer capacity = SendIn(*data, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    EXPECT_EQ(capacity.data, (Bytes{0, 0, 0, kImageSectors - 1, 0, 0, 8, 0}));
}

TEST_F(EmulatedDriveTest, SetCdSpeedShowsInTheCapabilitiesPage) {
    auto drive = OpenDrive(Make(EmulatedDiscKind::kCdRw));
    struct Case {
        std::uint16_t asked;
        std::uint16_t current;
    };
    // The current speed in page bytes 20 and 21 is the fastest listed speed not above the one
    // asked for: 3000 gives 2822. When none is low enough, the slowest is used, so 100 gives 1411.
    // 0xFFFF gives the fastest, 7056.
    for (const Case& c : {Case{0xFFFF, 7056}, Case{3000, 2822}, Case{100, 1411}}) {
        const auto high = static_cast<std::uint8_t>(c.asked >> 8);
        const auto low = static_cast<std::uint8_t>(c.asked);
        ASSERT_EQ(SendOut(*drive, {0xBB, 0, 0xFF, 0xFF, high, low, 0, 0, 0, 0, 0, 0}).sense,
                  drive::kNoSense);
        const Bytes page = SendIn(*drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 1, 0, 0}, 256).data;
        EXPECT_EQ(page[8 + 20] << 8 | page[8 + 21], c.current) << c.asked;
    }
}

TEST_F(EmulatedDriveTest, UnknownCommandsAndSenseFormat) {
    auto drive = OpenDrive(Make(EmulatedDiscKind::kCdRw));
    drive::CDC_COMMAND command;
    command.cdbLength = 12;
    command.cdb[0] = 0xAD;
    command.senseLength = 18;
    // An unknown opcode is still delivered. Its fixed-format sense has key 0x05, 10 additional
    // bytes, which makes 18, and code 0x20.
    ASSERT_TRUE(drive->Execute(command));
    EXPECT_EQ(command.sense[0], 0x70);
    EXPECT_EQ(command.sense[2], 0x05);
    EXPECT_EQ(command.sense[7], 10);
    EXPECT_EQ(command.sense[12], 0x20);
    command.cdbLength = 0;
    // A block of length zero is not delivered at all.
    EXPECT_FALSE(drive->Execute(command));
}

TEST_F(EmulatedDriveTest, HostileStateFilesAreRefused) {
    const std::string good = Make(EmulatedDiscKind::kData);
    Bytes file;
    {
        // The valid state file is read whole, to be broken one way per case.
        const int fd = ::open(good.c_str(), O_RDONLY);
        file.resize(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
        EXPECT_EQ(::pread(fd, file.data(), file.size(), 0), static_cast<ssize_t>(file.size()));
        ::close(fd);
    }
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::uint8_t>> edits;  // offset, value
        std::size_t keep;                                         // bytes kept; 0: all
    };
    // Each case either keeps only the first keep bytes or writes single bytes at the given
    // offsets. Every broken file must fail to open and return a non-empty error.
    const std::vector<Case> cases = {
        {"truncated header", {}, 100},
        {"truncated sectors", {}, 4096 + 10 * 2352},
        {"bad magic", {{0, 'X'}}, 0},
        {"another version", {{19, 9}}, 0},
        {"too many tracks", {{32, 200}}, 0},
        {"too many faults", {{33, 200}}, 0},
        {"capacity past the file", {{25, 0x40}}, 0},
        {"track past the disc", {{64 + 4, 0x7F}}, 0},
        {"unknown medium", {{21, 9}}, 0},
        {"unknown fault", {{33, 1}, {1280, 77}}, 0},
        {"open track without a session", {{23, 0x01}}, 0},
        {"open track ending elsewhere", {{23, 0x03}, {31, 10}}, 0},
    };
    for (const Case& c : cases) {
        Bytes hostile(file.begin(), c.keep == 0
                                        ? file.end()
                                        : file.begin() + static_cast<std::ptrdiff_t>(c.keep));
        for (const auto& [offset, value] : c.edits) {
            hostile[offset] = value;
        }
        std::string error;
        EXPECT_EQ(drive::OpenEmulatedDrive(dir_.Write("hostile", hostile), error), nullptr)
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A blank disc whose header says a session is being written.
    Bytes blank(4096 + 100 * 2352, 0);
    {
        const int fd = ::open(Make(EmulatedDiscKind::kCdR, {}, 100).c_str(), O_RDONLY);
        EXPECT_EQ(::pread(fd, blank.data(), 4096, 0), 4096);
        ::close(fd);
    }
    blank[23] = 0x02;
    std::string error;
    EXPECT_EQ(drive::OpenEmulatedDrive(dir_.Write("open", blank), error), nullptr);
    // A missing path and a directory are refused as well.
    EXPECT_EQ(drive::OpenEmulatedDrive(dir_.File("missing"), error), nullptr);
    EXPECT_EQ(drive::OpenEmulatedDrive(dir_.Path(), error), nullptr);
}

}  // namespace
}  // namespace nerit::test
