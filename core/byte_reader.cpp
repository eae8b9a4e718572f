#include "core/byte_reader.h"

namespace nerit {

bool ByteReader::Matches(std::size_t offset, std::string_view text) const {
    if (!Check(offset, text.size())) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes_[offset + i] != static_cast<std::uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace nerit
