// UTF-8 (the texts of this program and of Linux file names) to and from UTF-16 code units,
// and cutting a UTF-8 text to a byte limit without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nerit {

// Malformed UTF-8 becomes U+FFFD, one per bad byte; characters beyond the BMP become
// surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);
// How many UTF-16 units Utf8ToUtf16 makes of the text.
std::size_t Utf16Length(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// The same for `count` units that unitAt(i) reads from wherever they lie (a big-endian
// record, say), without copying them first.
template <class UnitAt>
std::string Utf16ToUtf8(std::size_t count, UnitAt&& unitAt);
void AppendUtf8(std::string& text, char32_t value);
// The longest prefix of text of at most maxBytes bytes that does not end inside a UTF-8
// sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

template <class UnitAt>
std::string Utf16ToUtf8(std::size_t count, UnitAt&& unitAt) {
    const auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = unitAt(i);
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (isHigh(unit) && i + 1 < count && isLow(unitAt(i + 1))) {
            const char32_t high = unit - 0xD800U;
            const char32_t low = unitAt(i + 1) - 0xDC00U;
            AppendUtf8(text, 0x10000 + ((high << 10U) | low));
            ++i;
        } else if (isHigh(unit) || isLow(unit)) {
            AppendUtf8(text, 0xFFFD);
        } else {
            AppendUtf8(text, unit);
        }
    }
    return text;
}

}  // namespace nerit
