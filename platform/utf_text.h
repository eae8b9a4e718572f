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
// The longest prefix of text of at most maxBytes bytes that does not end inside a UTF-8
// sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace nerit
