// Sense data in both formats, cut short and in formats we do not know, and its words.
#include "drive/sense_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace nerit::drive {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct SenseCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    SenseData expected;
};

class SenseDecoding : public ::testing::TestWithParam<SenseCase> {};

// Only validity, key, ASC and ASCQ are compared.
TEST_P(SenseDecoding, GivesKeyCodeAndQualifier) {
    const SenseCase& c = GetParam();
    const SenseData decoded = DecodeSense(c.bytes);
    EXPECT_EQ(decoded.valid, c.expected.valid);
    EXPECT_EQ(decoded.key, c.expected.key);
    EXPECT_EQ(decoded.asc, c.expected.asc);
    EXPECT_EQ(decoded.ascq, c.expected.ascq);
}

// Fixed format takes the key from the low nibble of byte 2 and ASC and ASCQ from bytes 12 and 13.
// Descriptor format takes them from bytes 1 to 3. Bits around the key are dropped, missing codes
// read as 0, and zero or unknown response codes are invalid.
INSTANTIATE_TEST_SUITE_P(
    SenseFormats, SenseDecoding,
    ::testing::Values(
        SenseCase{"fixed not ready, no medium",
                  {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x01, 0, 0, 0, 0},
                  {true, 0x2, 0x3A, 0x01}},
        SenseCase{"fixed deferred, valid bit and ILI flag around the key",
                  {0xF1, 0, 0x23, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x00, 0, 0, 0, 0},
                  {true, 0x3, 0x0C, 0x00}},
        SenseCase{"descriptor illegal request",
                  {0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0},
                  {true, 0x5, 0x20, 0x00}},
        SenseCase{"descriptor deferred unit attention",
                  {0x73, 0x06, 0x29, 0x01},
                  {true, 0x6, 0x29, 0x01}},
        SenseCase{"fixed cut before its codes", {0x70, 0, 0x03}, {true, 0x3, 0, 0}},
        SenseCase{"descriptor cut after the key", {0x72, 0x02}, {true, 0x2, 0, 0}},
        SenseCase{"all zero after a clean command", std::vector<std::uint8_t>(18), {}},
        SenseCase{
            "unknown response code", {0x7F, 0x05, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x20}, {}},
        SenseCase{"nothing at all", {}, {}}),
    [](const auto& param) {
        // The description becomes a test name with every non-alphanumeric character replaced by
        // '_', since parameter names may hold only letters, digits and underscores.
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c) {
            // The cast to unsigned char keeps isalnum defined for bytes above 0x7F.
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST(SenseData, ReportsNothingOnlyWithoutKeyOrFlags) {
    EXPECT_TRUE(SenseReportsNothing(std::vector<std::uint8_t>(18)));
    EXPECT_TRUE(SenseReportsNothing({}));
    EXPECT_FALSE(SenseReportsNothing(Bytes{0x70, 0, 0x02}));
    // An end-of-medium flag without a key is still something to report.
    EXPECT_FALSE(SenseReportsNothing(Bytes{0x70, 0, 0x40}));
    // Key 0 with an ASC and no flags still counts as nothing.
    EXPECT_TRUE(SenseReportsNothing(Bytes{0x72, 0x00, 0x5D, 0x00}));
    EXPECT_FALSE(SenseReportsNothing(Bytes{0x72, 0x03, 0x11, 0x00}));
}

struct MessageCase {
    SenseData sense;
    const char* message;
};

class SenseWords : public ::testing::TestWithParam<MessageCase> {};

// The text is the key's name, a colon, then a phrase for ASC and ASCQ. Some ASCQs share their
// ASC's phrase, while 3Ah/02h gets its own. Unknown codes are printed in hex with a trailing h.
TEST_P(SenseWords, NameKeyAndCode) {
    EXPECT_EQ(SenseMessage(GetParam().sense), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Sense, SenseWords,
    ::testing::Values(
        MessageCase{{true, 0x2, 0x3A, 0x00}, "NOT READY: MEDIUM NOT PRESENT"},
        MessageCase{{true, 0x2, 0x3A, 0x02}, "NOT READY: MEDIUM NOT PRESENT, TRAY OPEN"},
        MessageCase{{true, 0x5, 0x20, 0x00}, "ILLEGAL REQUEST: INVALID COMMAND OPERATION CODE"},
        MessageCase{{true, 0x5, 0x21, 0x00}, "ILLEGAL REQUEST: LOGICAL BLOCK ADDRESS OUT OF RANGE"},
        MessageCase{{true, 0x5, 0x24, 0x00}, "ILLEGAL REQUEST: INVALID FIELD IN CDB"},
        MessageCase{{true, 0x3, 0x0C, 0x09}, "MEDIUM ERROR: WRITE ERROR"},
        MessageCase{{true, 0x3, 0x11, 0x05}, "MEDIUM ERROR: UNRECOVERED READ ERROR"},
        MessageCase{{true, 0x5, 0x30, 0x05},
                    "ILLEGAL REQUEST: CANNOT WRITE MEDIUM, INCOMPATIBLE FORMAT"},
        MessageCase{{true, 0x6, 0x28, 0x00},
                    "UNIT ATTENTION: NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED"},
        MessageCase{{true, 0x6, 0x29, 0x03},
                    "UNIT ATTENTION: POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
        MessageCase{{true, 0x4, 0x99, 0x42}, "HARDWARE ERROR: ASC 99h ASCQ 42h"}));

}  // namespace
}  // namespace nerit::drive
