#include "core/record_text.h"

#include <algorithm>

#include "platform/utf_text.h"

namespace nerit {

std::vector<std::uint8_t> ToJolietName(std::string_view text) {
    std::u16string units = Utf8ToUtf16(text);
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
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8U));
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
    }
    return bytes;
}

std::string FromJolietName(std::span<const std::uint8_t> bigEndianUnits) {
    std::u16string units;
    units.reserve(bigEndianUnits.size() / 2);
    for (std::size_t i = 0; i + 1 < bigEndianUnits.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bigEndianUnits[i] << 8U | bigEndianUnits[i + 1]);
        if (unit == 0) {
            break;
        }
        units += unit;
    }
    const std::string text = Utf16ToUtf8(units);
    return std::string(Utf8Prefix(text, kMaxConvertedTextBytes));
}

std::string RecordText(std::span<const std::uint8_t> bytes, bool joliet) {
    if (joliet) {
        return FromJolietName(bytes.first(bytes.size() & ~std::size_t{1}));
    }
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace nerit
