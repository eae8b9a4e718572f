/*
 * Converts text between UTF-8 and UTF-16 code units and cuts UTF-8 to a byte limit. DecodeUtf8 is
 * the one decoder: it reads a sequence at a position passed by reference and moves that position,
 * so Utf8ToUtf16 and Utf16Length walk the text with the same loop and always agree on how many
 * units each sequence yields. AppendUtf8 is the encoder that the header's templated Utf16ToUtf8
 * calls, and the string_view overload forwards to that template.
 */
#include "platform/utf_text.h"

#include <algorithm>
#include <cstdint>

namespace nerit {

namespace {

// Returned for each byte that starts no valid sequence, so a bad sequence of n bytes yields up to
// n replacements.
constexpr char32_t kReplacement = 0xFFFD;

// Continuation bytes are 10xxxxxx; masking the top two bits and comparing with 0x80 tests exactly
// that.
bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// Decodes one character at text[at]; advances at past it (one byte when malformed).
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    // Callers keep at below text.size(); the lead byte's top bits pick the sequence length and how
    // many payload bits it keeps.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80U) {
        ++at;
        return lead;
    } else if ((lead & 0xE0U) == 0xC0U) {
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and becomes a
        // replacement.
        length = 2, value = lead & 0x1FU, minimum = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3, value = lead & 0x0FU, minimum = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4, value = lead & 0x07U, minimum = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    // Each continuation adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte)) {
            ++at;
            return kReplacement;
        }
        value = (value << 6U) | (byte & 0x3FU);
    }
    // Rejects overlong values, values above U+10FFFF (F4 90 80 80 gives 0x110000) and the
    // surrogate range, which UTF-8 may not encode.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return value;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string units;
    // One unit per byte is an upper bound: one- to three-byte sequences give one unit, four-byte
    // ones two, and each bad byte one.
    units.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t value = DecodeUtf8(text, at);
        // U+1F600 gives offset 0xF600, so high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
        // 0xDE00.
        if (value >= 0x10000) {
            const char32_t offset = value - 0x10000;
            units += static_cast<char16_t>(0xD800U + (offset >> 10U));
            units += static_cast<char16_t>(0xDC00U + (offset & 0x3FFU));
        } else {
            units += static_cast<char16_t>(value);
        }
    }
    return units;
}

std::size_t Utf16Length(std::string_view text) {
    // Pure ASCII maps byte for byte, so the decode loop is skipped.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        return text.size();
    }
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        units += DecodeUtf8(text, at) >= 0x10000 ? 2 : 1;
    }
    return units;
}

void AppendUtf8(std::string& out, char32_t value) {
    // For example 0x20AC is below 0x10000, so it takes three bytes: E2 82 AC.
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0U | (value >> 6U));
        out += static_cast<char>(0x80U | (value & 0x3FU));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0U | (value >> 12U));
        out += static_cast<char>(0x80U | ((value >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (value & 0x3FU));
    } else {
        out += static_cast<char>(0xF0U | (value >> 18U));
        out += static_cast<char>(0x80U | ((value >> 12U) & 0x3FU));
        out += static_cast<char>(0x80U | ((value >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (value & 0x3FU));
    }
}

std::string Utf16ToUtf8(std::u16string_view units) {
    return Utf16ToUtf8(units.size(), [units](std::size_t i) { return units[i]; });
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // text[maxBytes] is the first byte left out; while it is a continuation, its sequence began
    // inside the prefix, so the cut moves back to that lead byte. For 61 C3 A9 with maxBytes 2 the
    // prefix is just 61.
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace nerit
