// How a found drive is named from its INQUIRY answer, and the command it is asked with.
#include "drive/drive_inquiry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drive/fake_transport.h"

namespace nerit::drive {
namespace {

using test::FakeDrive;
using test::FixedSense;
using test::InquiryReply;
using test::ScriptedReply;

// The fake drive is given one reply. The name comes back exactly as the reply holds it, trailing
// spaces included. Exactly one command must be sent: INQUIRY (0x12) with allocation length 0xFF,
// read from the drive into a 256-byte buffer, with room for 18 sense bytes.
TEST(DriveInquiry, AsksForTheStandardDataWithSense) {
    FakeDrive drive;
    drive.Answer({true, InquiryReply("QEMU    QEMU DVD-ROM    "), {}, kStatusCompleted});
    EXPECT_EQ(InquireDriveName(*drive.handle->transport), "QEMU    QEMU DVD-ROM    ");
    ASSERT_EQ(drive.Sent().size(), 1u);
    EXPECT_EQ(drive.Sent()[0].cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0xFF, 0}));
    EXPECT_EQ(drive.Sent()[0].direction, CdcDirection::kFromDrive);
    EXPECT_EQ(drive.Sent()[0].dataLength, 256u);
    EXPECT_EQ(drive.Sent()[0].senseLength, 18u);
}

// One scripted reply and the name that InquireDriveName must return for it; name only labels the
// generated test.
struct NameCase {
    const char* name;
    ScriptedReply reply;
    std::string expected;
};

class DriveNames : public ::testing::TestWithParam<NameCase> {};

// Each instantiated case runs against a fresh fake drive that answers exactly once.
TEST_P(DriveNames, ComeFromTheAnswer) {
    FakeDrive drive;
    drive.Answer(GetParam().reply);
    EXPECT_EQ(InquireDriveName(*drive.handle->transport), GetParam().expected);
}

// InquireDriveName falls back to kUnknownDriveName when the reply is not delivered or carries
// sense (key 0x06 here), even though INQUIRY data is present in both of those replies.
INSTANTIATE_TEST_SUITE_P(
    Inquiry, DriveNames,
    ::testing::Values(
        NameCase{"Answered",
                 {true, InquiryReply("HL-DT-STDVDRAM GH24NSD1"), {}, 1},
                 "HL-DT-STDVDRAM GH24NSD1"},
        NameCase{"NotDelivered", {false, InquiryReply("HL-DT-ST"), {}, 0}, kUnknownDriveName},
        NameCase{"SenseKey",
                 {true, InquiryReply("HL-DT-ST"), FixedSense(0x06, 0x29, 0x00), 1},
                 kUnknownDriveName}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace nerit::drive
