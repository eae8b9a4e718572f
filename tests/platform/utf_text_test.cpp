#include "platform/utf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nerit {
namespace {

TEST(UtfTextTest, WellFormedTextRoundTrips) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"README.TXT", u"README.TXT"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},               // two-byte sequences
        {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF"},         // three-byte, BMP edge
        {"a\xF0\x9F\x98\x80z", {u'a', 0xD83D, 0xDE00, u'z'}},  // U+1F600: a pair
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size());
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(UtfTextTest, MalformedUtf8BecomesOneReplacementPerBadByte) {
    constexpr char16_t R = 0xFFFD;
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\x80", {R}},                                    // stray continuation
        {"\xFF-", {R, u'-'}},                             // never a lead byte
        {"\xC3", {R}},                                    // cut short by the end
        {"\xC3(", {R, u'('}},                             // cut short by a non-continuation
        {"\xF0\x9F\x98", {R, R, R}},                      // truncated four-byte sequence
        {"\xC0\xAF", {R, R}},                             // overlong '/'
        {"\xE0\x80\xAF", {R, R, R}},                      // overlong three-byte
        {"\xED\xA0\x80", {R, R, R}},                      // an encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},               // beyond U+10FFFF
        {"x\xE2\x82\xE2\x82\xAC", {u'x', R, R, 0x20AC}},  // resynchronises on the next lead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size());
    }
}

TEST(UtfTextTest, UnpairedSurrogatesBecomeReplacements) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {{0xD800}, r},
        {{0xDC00, u'a'}, r + "a"},
        {{0xDE00, 0xD83D}, r + r},                           // reversed pair
        {{0xD83D, 0xD83D, 0xDE00}, r + "\xF0\x9F\x98\x80"},  // lone high, then a pair
        {{u'a', 0xD83D}, "a" + r},                           // high at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(UtfTextTest, PrefixNeverSplitsACharacter) {
    // a | é (2) | € (3) | U+1F600 (4) | z: character boundaries at 0, 1, 3, 6, 10, 11.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11, 11};
    for (std::size_t limit = 0; limit < std::size(expected); ++limit) {
        SCOPED_TRACE(limit);
        const std::string_view prefix = Utf8Prefix(text, limit);
        EXPECT_EQ(prefix.data(), text.data());
        EXPECT_EQ(prefix.size(), expected[limit]);
    }
}

}  // namespace
}  // namespace nerit
