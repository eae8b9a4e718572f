/*
 * Converts names between the program's UTF-8 and Joliet's big-endian UTF-16 units, and decodes
 * recorded identifiers; each direction caps its output at 1023 units or bytes.
 */
#include "core/record_text.h"

#include <algorithm>

#include "platform/utf_text.h"

namespace nerit {

std::vector<std::uint8_t> ToJolietName(std::string_view text) {
    std::u16string units = Utf8ToUtf16(text);
    // The cap counts UTF-16 units, so a character outside the Basic Multilingual Plane costs two
    // of them.
    if (units.size() > kMaxJolietUnits) {
        units.resize(kMaxJolietUnits);
        // Never leave half a surrogate pair at the cut.
        if (units.back() >= 0xD800 && units.back() <= 0xDBFF) {
            units.pop_back();
        }
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        // High byte first, as Joliet stores its units big-endian.
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8U));
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
    }
    return bytes;
}

std::string FromJolietName(std::span<const std::uint8_t> bigEndianUnits) {
    const auto unitAt = [bigEndianUnits](std::size_t i) {
        return static_cast<char16_t>(bigEndianUnits[2 * i] << 8U | bigEndianUnits[2 * i + 1]);
    };
    std::size_t count = 0;
    bool ascii = true;
    // Counting stops at the first zero unit or at the last whole pair, and notes whether every
    // unit is below 0x80.
    while (count < bigEndianUnits.size() / 2 && unitAt(count) != 0) {
        ascii = ascii && unitAt(count) < 0x80;
        ++count;
    }
    if (ascii) {
        // Most names are plain ASCII: one byte per unit, no conversion.
        std::string text(std::min(count, kMaxConvertedTextBytes), '\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            // For an ASCII unit the high byte is zero and the low byte is the character, so
            // capping the length here can never split a character.
            text[i] = static_cast<char>(bigEndianUnits[2 * i + 1]);
        }
        return text;
    }
    std::string text = Utf16ToUtf8(count, unitAt);
    // The UTF-8 form can be longer than the units, so it is cut afterwards, at a character
    // boundary, to the byte cap.
    text.resize(Utf8Prefix(text, kMaxConvertedTextBytes).size());
    return text;
}

std::string RecordText(std::span<const std::uint8_t> bytes, bool joliet) {
    if (joliet) {
        // Masking the lowest bit drops an odd trailing byte: 7 bytes become 6, that is three
        // units.
        return FromJolietName(bytes.first(bytes.size() & ~std::size_t{1}));
    }
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace nerit
