// The reply decoders over replies built here byte by byte: the fields the tables name, and
// the bounds that keep every read inside the reply.
#include "drive/mmc_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nerit::drive {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The high byte goes first. For example, 7056 = 0x1B90 is stored as 0x1B, 0x90.
void PutBe16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

// The value is split into two big-endian halves, high half first: 0x01020304 becomes 01 02 03 04.
void PutBe32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    PutBe16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    PutBe16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}

// A 256-byte MODE SENSE(10) reply with the capabilities page after blockDescriptors bytes.
Bytes CapabilitiesReply(std::uint16_t blockDescriptors, std::uint8_t pageLength = 0x14) {
    Bytes reply(256);
    PutBe16(reply, 6, blockDescriptors);
    // The page begins after the 8-byte header and the declared block descriptors.
    const std::size_t page = 8 + blockDescriptors;
    // The page is written only if its 22 bytes fit. Larger descriptor lengths leave an all-zero
    // reply with just the length set.
    if (page + 22 <= reply.size()) {
        reply[page] = 0x2A;
        reply[page + 1] = pageLength;
        // In page bytes 2, 3 and 6, 0x07 sets the three read flags, 0x03 sets writesCdR and
        // writesCdRw, and 0x03 sets lockSupported and locked.
        reply[page + 2] = 0x07;
        reply[page + 3] = 0x03;
        reply[page + 6] = 0x03;
        // Page offsets 8, 12, 14, 18 and 20 become maxReadSpeed, bufferSize, currentReadSpeed,
        // maxWriteSpeed and currentWriteSpeed.
        PutBe16(reply, page + 8, 7056);
        PutBe16(reply, page + 12, 2048);
        PutBe16(reply, page + 14, 5292);
        PutBe16(reply, page + 18, 8467);
        PutBe16(reply, page + 20, 1411);
    }
    return reply;
}

// The name is all 24 bytes from 8 to 31, trailing padding spaces included.
TEST(InquiryName, IsBytes8To31AsPadded) {
    Bytes reply(96, 0);
    const std::string id = "QEMU    QEMU DVD-ROM    ";
    std::copy(id.begin(), id.end(), reply.begin() + 8);
    reply[32] = '2';  // the revision is not part of the name
    EXPECT_EQ(DecodeInquiryName(reply), id);
}

// Reading stops at the first zero byte or at the reply's end. A reply no longer than 8 bytes gives
// an empty name.
TEST(InquiryName, StopsAtZeroAndAtTheReplyEnd) {
    Bytes reply(96, 0);
    const std::string vendor = "ACME";
    std::copy(vendor.begin(), vendor.end(), reply.begin() + 8);
    EXPECT_EQ(DecodeInquiryName(reply), "ACME");
    EXPECT_EQ(DecodeInquiryName(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 'A', 'B'}), "AB");
    EXPECT_EQ(DecodeInquiryName(Bytes(5, 'x')), "");
}

TEST(Capabilities, DecodesThePageAfterTheBlockDescriptors) {
    // With 0 and 8 descriptors the same page is found at offsets 8 and 16.
    for (std::uint16_t descriptors : {std::uint16_t{0}, std::uint16_t{8}}) {
        CDC_CAPABILITIES caps;
        ASSERT_TRUE(DecodeCapabilities(CapabilitiesReply(descriptors), caps)) << descriptors;
        EXPECT_EQ(caps.readsCdR, 1);
        EXPECT_EQ(caps.readsCdRw, 1);
        EXPECT_EQ(caps.readsMethod2, 1);
        EXPECT_EQ(caps.writesCdR, 1);
        EXPECT_EQ(caps.writesCdRw, 1);
        EXPECT_EQ(caps.testWrite, 0);
        EXPECT_EQ(caps.lockSupported, 1);
        EXPECT_EQ(caps.locked, 1);
        EXPECT_EQ(caps.maxReadSpeed, 7056);
        EXPECT_EQ(caps.bufferSize, 2048);
        EXPECT_EQ(caps.currentReadSpeed, 5292);
        EXPECT_EQ(caps.maxWriteSpeed, 8467);
        EXPECT_EQ(caps.currentWriteSpeed, 1411);
    }
}

// Only test write is set, so both write speeds stay 0 although page bytes 18 to 21 hold 8467 and
// 1411.
TEST(Capabilities, WriteSpeedsOnlyForAWriter) {
    Bytes reply = CapabilitiesReply(0);
    reply[8 + 3] = 0x04;  // test write alone
    CDC_CAPABILITIES caps;
    ASSERT_TRUE(DecodeCapabilities(reply, caps));
    EXPECT_EQ(caps.testWrite, 1);
    EXPECT_EQ(caps.maxWriteSpeed, 0);
    EXPECT_EQ(caps.currentWriteSpeed, 0);
}

struct PageCase {
    std::uint16_t blockDescriptors;
    std::uint8_t pageCode;
    bool decoded;
};

class CapabilitiesBounds : public ::testing::TestWithParam<PageCase> {};

TEST_P(CapabilitiesBounds, RefuseAPageOutsideTheReplyOrOfAnotherCode) {
    const PageCase& c = GetParam();
    Bytes reply(256);
    PutBe16(reply, 6, c.blockDescriptors);
    // The guard keeps the page-code write inside the 256 bytes when the declared length points
    // past them.
    if (8u + c.blockDescriptors < reply.size()) {
        reply[8 + c.blockDescriptors] = c.pageCode;
    }
    CDC_CAPABILITIES caps;
    EXPECT_EQ(DecodeCapabilities(reply, caps), c.decoded);
}

// 247 places the page code in the last byte and is accepted. 0xAA differs from 0x2A only in the
// top bit and is accepted too, so that bit is not compared.
INSTANTIATE_TEST_SUITE_P(Replies, CapabilitiesBounds,
                         ::testing::Values(PageCase{248, 0x2A, false}, PageCase{249, 0x2A, false},
                                           PageCase{0xFFFF, 0x2A, false}, PageCase{247, 0x2A, true},
                                           PageCase{0, 0x2A, true}, PageCase{0, 0xAA, true},
                                           PageCase{0, 0x05, false}, PageCase{0, 0x00, false}));

TEST(WriteSpeeds, TakesTheDescriptorsInTheDrivesOrder) {
    // A page length of 0x24 covers the count at page offset 30 and the descriptors from 32.
    Bytes reply = CapabilitiesReply(0, 0x24);
    PutBe16(reply, 8 + 30, 3);
    const std::uint16_t speeds[] = {8467, 5645, 1411};
    for (std::size_t i = 0; i < 3; ++i) {
        // Byte 1 of each descriptor is its rotation control and bytes 2 and 3 are its speed.
        reply[8 + 32 + 4 * i + 1] = static_cast<std::uint8_t>(i);
        PutBe16(reply, 8 + 32 + 4 * i + 2, speeds[i]);
    }
    std::vector<CDC_WRITE_SPEED_DESC> decoded;
    DecodeWriteSpeeds(reply, decoded);
    ASSERT_EQ(decoded.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(decoded[i].rotationControl, i);
        EXPECT_EQ(decoded[i].speed, speeds[i]);
    }
}

TEST(WriteSpeeds, NoneOnAShortPage) {
    // A page length of 20 ends before the count at page offset 30, so the claimed 3 descriptors
    // are ignored.
    Bytes reply = CapabilitiesReply(0, 20);
    PutBe16(reply, 8 + 30, 3);
    std::vector<CDC_WRITE_SPEED_DESC> decoded;
    DecodeWriteSpeeds(reply, decoded);
    EXPECT_TRUE(decoded.empty());
}

TEST(WriteSpeeds, OnlyThoseWithinTheReply) {
    // The page starts at 8 + 100 = 108: descriptors at 140 + 4i, of which (256 - 140) / 4 = 29
    // fit, though the drive claims 65535.
    Bytes reply = CapabilitiesReply(100, 0xFF);
    PutBe16(reply, 108 + 30, 0xFFFF);
    std::vector<CDC_WRITE_SPEED_DESC> decoded;
    DecodeWriteSpeeds(reply, decoded);
    EXPECT_EQ(decoded.size(), 29u);
}

TEST(DiscInformation, DecodesEveryField) {
    Bytes reply(255);
    // Bytes 3 to 6 hold firstTrack, sessions, firstTrackLastSession and lastTrackLastSession. Byte
    // 8 is discType, bytes 12 to 15 discId, and 17 to 19 and 21 to 23 the MSF arrays after a zero
    // byte.
    PutBe16(reply, 0, 32);
    reply[2] = 0x1E;  // erasable, last session state 3, disc complete (2)
    reply[3] = 1;
    reply[4] = 2;
    reply[5] = 3;
    reply[6] = 4;
    reply[8] = 0x20;
    PutBe32(reply, 12, 0xCAFEF00D);
    reply[17] = 97;
    reply[18] = 26;
    reply[19] = 66;
    reply[21] = 79;
    reply[22] = 59;
    reply[23] = 74;
    CDC_DISC_INFO info;
    ASSERT_TRUE(DecodeDiscInformation(reply, info));
    EXPECT_EQ(info.discStatus, 2);
    EXPECT_EQ(info.lastSessionState, 3);
    EXPECT_EQ(info.erasable, 1);
    EXPECT_EQ(info.firstTrack, 1);
    EXPECT_EQ(info.sessions, 2);
    EXPECT_EQ(info.firstTrackLastSession, 3);
    EXPECT_EQ(info.lastTrackLastSession, 4);
    EXPECT_EQ(info.discType, 0x20);
    EXPECT_EQ(info.discId, 0xCAFEF00Du);
    EXPECT_EQ(info.leadInStart, (std::array<std::uint8_t, 4>{0, 97, 26, 66}));
    EXPECT_EQ(info.lastLeadOutStart, (std::array<std::uint8_t, 4>{0, 79, 59, 74}));
}

TEST(DiscInformation, ZeroLengthOrShortReply) {
    CDC_DISC_INFO info;
    EXPECT_FALSE(DecodeDiscInformation(Bytes(255), info));
    EXPECT_FALSE(DecodeDiscInformation(Bytes{}, info));
    // A length of 2 with three bytes decodes the status from byte 2, and fields past the reply
    // come out zero.
    ASSERT_TRUE(DecodeDiscInformation(Bytes{0, 2, 0x01}, info));
    EXPECT_EQ(info.discStatus, 1);
    EXPECT_EQ(info.discId, 0u);
}

// A 200-byte READ TOC reply: tracks first..last then the lead-out (AAh).
Bytes TocReply(std::uint8_t first, std::uint8_t last, bool msf) {
    Bytes reply(200);
    reply[2] = first;
    reply[3] = last;
    std::size_t offset = 4;
    // Each descriptor is 8 bytes from offset 4, and the loop stops once one no longer fits in 200
    // bytes.
    for (int track = first; track <= last + 1 && offset + 8 <= reply.size(); ++track) {
        const bool leadOut = track == last + 1;
        // The first track and the lead-out carry 0x14, which decodes as adr 1 and control 4
        // (data). The others carry 0x10, audio.
        reply[offset + 1] = leadOut ? 0x14 : (track == first ? 0x14 : 0x10);
        reply[offset + 2] = leadOut ? 0xAA : static_cast<std::uint8_t>(track);
        const std::uint32_t lba = static_cast<std::uint32_t>(track - first) * 1000;
        if (msf) {
            // Adding 150 frames puts LBA 0 at 2 seconds. For track 3 with first 1, 2000 + 150 =
            // 2150 frames gives 0 minutes, 2150 / 75 % 60 = 28 seconds and 2150 % 75 = 50 frames.
            const std::uint32_t frames = lba + 150;
            reply[offset + 5] = static_cast<std::uint8_t>(frames / 4500);
            reply[offset + 6] = static_cast<std::uint8_t>(frames / 75 % 60);
            reply[offset + 7] = static_cast<std::uint8_t>(frames % 75);
        } else {
            PutBe32(reply, offset + 4, lba);
        }
        offset += 8;
    }
    return reply;
}

TEST(TrackTable, TakesTheTracksWithoutTheLeadOut) {
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    std::vector<CDC_TOC_DESC> tracks;
    DecodeTocLba(TocReply(1, 3, false), first, last, tracks);
    // The MSF pass fills msf in the tracks already taken from the LBA pass.
    DecodeTocMsf(TocReply(1, 3, true), tracks);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].adr, 1);
    EXPECT_EQ(tracks[0].control, 4);
    EXPECT_TRUE(tracks[0].IsData());
    EXPECT_FALSE(tracks[1].IsData());
    EXPECT_EQ(tracks[2].track, 3);
    EXPECT_EQ(tracks[2].startLba, 2000u);
    EXPECT_EQ(tracks[0].msf, (std::array<std::uint8_t, 4>{0, 0, 2, 0}));
    EXPECT_EQ(tracks[2].msf, (std::array<std::uint8_t, 4>{0, 0, 28, 50}));
}

TEST(TrackTable, OnlyDescriptorsWithinTheReply) {
    // 99 tracks claimed: (200 - 4) / 8 = 24 descriptors fit in the reply.
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    std::vector<CDC_TOC_DESC> tracks;
    DecodeTocLba(TocReply(1, 99, false), first, last, tracks);
    EXPECT_EQ(tracks.size(), 24u);
    // A 12-byte reply holds one all-zero descriptor, and reading stays within it.
    DecodeTocMsf(Bytes(12), tracks);
    EXPECT_EQ(tracks[0].msf, (std::array<std::uint8_t, 4>{}));
}

TEST(TrackTable, NoTracksWhenTheLastComesFirst) {
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    std::vector<CDC_TOC_DESC> tracks;
    // With first 5 and last 2, TocReply writes no descriptors and no tracks are taken. The 2-byte
    // reply is too short even for the header.
    DecodeTocLba(TocReply(5, 2, false), first, last, tracks);
    EXPECT_TRUE(tracks.empty());
    DecodeTocLba(Bytes{0, 0}, first, last, tracks);
    EXPECT_TRUE(tracks.empty());
}

}  // namespace
}  // namespace nerit::drive
