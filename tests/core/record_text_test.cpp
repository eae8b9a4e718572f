/*
 * Checks the text conversions behind directory records: names to and from Joliet's big-endian
 * 16-bit units, with their length caps and replacement of bad input; RecordText decoding by the
 * Joliet flag; EntryName's version stripping in each hierarchy; and record dates clamped to the
 * years 1900 to 2155 and printed. Each test stands alone and needs no image.
 */
#include <gtest/gtest.h>

#include "core/directory_record.h"
#include "core/record_date.h"
#include "core/record_text.h"

namespace nerit {
namespace {

using Units = std::vector<std::uint8_t>;

TEST(JolietNames, ConvertBothWays) {
    // Each character becomes big-endian 16-bit units: 'A' is 0x00 0x41, and a character beyond the
    // BMP takes two units, four bytes.
    const std::pair<const char*, Units> cases[] = {
        {"A.TXT", {0, 'A', 0, '.', 0, 'T', 0, 'X', 0, 'T'}},
        {"ü€", {0x00, 0xFC, 0x20, 0xAC}},
        {"\xF0\x9F\x98\x80", {0xD8, 0x3D, 0xDE, 0x00}},  // beyond the BMP: a surrogate pair
        {"", {}},
    };
    for (const auto& [text, units] : cases) {
        EXPECT_EQ(ToJolietName(text), units) << text;
        EXPECT_EQ(FromJolietName(units), text) << text;
    }
}

TEST(JolietNames, LimitsAndDamage) {
    EXPECT_EQ(ToJolietName(std::string(2000, 'x')).size(), 2 * kMaxJolietUnits);
    // A name is never cut inside a surrogate pair.
    std::string emoji;
    for (int i = 0; i < 600; ++i) {
        emoji += "\xF0\x9F\x98\x80";
    }
    // 600 pairs would need 1200 units; the result stops at 1022, 511 whole pairs, leaving no
    // surrogate without its partner.
    EXPECT_EQ(ToJolietName(emoji).size(), 2U * 1022);
    // 0xFF is no valid UTF-8 and becomes the replacement character U+FFFD.
    EXPECT_EQ(ToJolietName("a\xFF"
                           "b"),
              (Units{0, 'a', 0xFF, 0xFD, 0, 'b'}));
    EXPECT_EQ(FromJolietName(Units{0, 'a', 0, 0, 0, 'b'}), "a") << "a zero unit ends the name";
    EXPECT_EQ(FromJolietName(Units{0, 'a', 0xDC, 0x00}), "a\xEF\xBF\xBD") << "unpaired surrogate";
    // 2000 units of 0x7878, three UTF-8 bytes each, would give 6000 bytes; the output stops at
    // kMaxConvertedTextBytes.
    EXPECT_EQ(FromJolietName(Units(4000, 'x')).size(), kMaxConvertedTextBytes);
}

TEST(RecordTextTest, DecodesByTheDocumentsFlag) {
    const Units bytes = {0, 'A', 0, 'B', 0};
    EXPECT_EQ(RecordText(bytes, true), "AB") << "an odd length drops the last byte";
    // Without the Joliet flag the bytes end at the first zero.
    EXPECT_EQ(RecordText(Units{'A', 'B', 0, 'C'}, false), "AB");
    EXPECT_EQ(RecordText(Units{'A', 0xE9}, false), "A\xE9") << "bytes are kept as recorded";
}

TEST(EntryNames, LoseTheirVersionAsTheirHierarchyMarksIt) {
    struct Case {
        const char* identifier;
        bool joliet;
        const char* name;
    };
    const Case cases[] = {
        {"A.TXT;1", false, "A.TXT"},
        {"A;1;2", false, "A"},  // a primary identifier ends at its first ';'
        {"X;1.TXT;1", false, "X"},
        {"NOVERSION", false, "NOVERSION"},
        {"x;1.txt", true, "x;1.txt"},  // a ';' inside a Joliet name is the name's own
        {"x;1.txt;1", true, "x;1.txt"},
        {"a.b;12", true, "a.b"},
        {"a;1;2", true, "a;1"},
        {"semi;", true, "semi;"},  // no digits: no version
        {"a;b", true, "a;b"},
        {";1", true, ""},
        {"trailing.;1", true, "trailing."},  // a '.' in front of the version is kept
        {"plain", true, "plain"},
    };
    for (const Case& c : cases) {
        const std::string_view text = c.identifier;
        // Joliet identifiers reach EntryName as 16-bit units built by ToJolietName, primary ones
        // as their bytes.
        const Units identifier =
            c.joliet ? ToJolietName(c.identifier) : Units(text.begin(), text.end());
        EXPECT_EQ(EntryName(identifier, c.joliet), c.name) << c.identifier << " " << c.joliet;
    }
}

TEST(RecordDates, FromFileTimesAndAsText) {
    struct Case {
        std::int64_t seconds;
        const char* text;
        std::uint8_t second;
    };
    const Case cases[] = {
        {1052316189, "2003-05-07 14:03", 9},
        {0, "1970-01-01 00:00", 0},
        {-2208988801, "1900-01-01 00:00", 0},  // before 1900: the earliest a record holds
        {5996160000, "2155-12-31 23:59", 59},  // after 2155: the latest
    };
    // -2208988801 is one second before 1900-01-01 00:00 UTC, so it clamps to the earliest date a
    // record holds.
    for (const Case& c : cases) {
        const RecordDate date = DateFromFileTime(c.seconds);
        EXPECT_EQ(DateText(date), c.text) << c.seconds;
        EXPECT_EQ(date.second, c.second) << c.seconds;
    }
    // The year field counts from 1900: 103 prints as 2003.
    EXPECT_EQ(DateText(RecordDate{103, 5, 7, 14, 3, 9}), "2003-05-07 14:03");
    // Fields are printed as they stand, unchecked: year 255 gives 2155, and month 255 and minute
    // 100 show as is.
    EXPECT_EQ(DateText(RecordDate{255, 255, 0, 99, 100, 0}), "2155-255-00 99:100");
}

}  // namespace
}  // namespace nerit
