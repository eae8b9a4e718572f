// Names as recorded in an image: Joliet UCS-2 big-endian units to and from the program's
// UTF-8 texts, and the decoding of recorded identifiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerit {

// Longest text these conversions produce or take, in bytes or UTF-16 units.
inline constexpr std::size_t kMaxJolietUnits = 1023;
inline constexpr std::size_t kMaxConvertedTextBytes = 1023;

// UTF-8 text -> UTF-16 big-endian bytes, at most kMaxJolietUnits units, no terminator.
// Malformed UTF-8 bytes become U+FFFD rather than losing the whole name.
std::vector<std::uint8_t> ToJolietName(std::string_view text);
// UTF-16 big-endian bytes (an odd last byte is ignored; a zero unit ends the name) -> UTF-8,
// at most kMaxConvertedTextBytes bytes, cut between characters.
std::string FromJolietName(std::span<const std::uint8_t> bigEndianUnits);
// A recorded identifier: UCS-2 big-endian under Joliet, otherwise the bytes as they are;
// either way the text ends at the first zero.
std::string RecordText(std::span<const std::uint8_t> bytes, bool joliet);

}  // namespace nerit
