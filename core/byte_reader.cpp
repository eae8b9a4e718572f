#include "core/byte_reader.h"

namespace nerit {

bool ByteReader::Check(std::size_t offset, std::size_t length) const {
    if (Has(offset, length)) {
        return true;
    }
    overran_ = true;
    return false;
}

std::uint8_t ByteReader::Read711(std::size_t offset) const {
    return Check(offset, 1) ? bytes_[offset] : 0;
}

std::uint16_t ByteReader::Read721(std::size_t offset) const {
    if (!Check(offset, 2)) {
        return 0;
    }
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8U));
}

std::uint64_t ByteReader::ReadLe64(std::size_t offset) const {
    if (!Check(offset, 8)) {
        return 0;
    }
    return std::uint64_t{Read731(offset)} | std::uint64_t{Read731(offset + 4)} << 32U;
}

std::uint16_t ByteReader::Read722(std::size_t offset) const {
    if (!Check(offset, 2)) {
        return 0;
    }
    return static_cast<std::uint16_t>(bytes_[offset] << 8U | bytes_[offset + 1]);
}

std::uint32_t ByteReader::Read731(std::size_t offset) const {
    if (!Check(offset, 4)) {
        return 0;
    }
    return static_cast<std::uint32_t>(bytes_[offset]) |
           static_cast<std::uint32_t>(bytes_[offset + 1]) << 8U |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 16U |
           static_cast<std::uint32_t>(bytes_[offset + 3]) << 24U;
}

std::uint32_t ByteReader::Read732(std::size_t offset) const {
    if (!Check(offset, 4)) {
        return 0;
    }
    return static_cast<std::uint32_t>(bytes_[offset]) << 24U |
           static_cast<std::uint32_t>(bytes_[offset + 1]) << 16U |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 8U |
           static_cast<std::uint32_t>(bytes_[offset + 3]);
}

std::uint32_t ByteReader::Read733(std::size_t offset) const {
    if (!Check(offset, 8)) {
        return 0;
    }
    const std::uint32_t little = Read731(offset);
    if (Read732(offset + 4) != little) {
        mismatch_ = true;
    }
    return little;
}

std::span<const std::uint8_t> ByteReader::Bytes(std::size_t offset, std::size_t length) const {
    if (offset > bytes_.size()) {
        overran_ = true;
        return {};
    }
    if (length > bytes_.size() - offset) {
        overran_ = true;
        length = bytes_.size() - offset;
    }
    return bytes_.subspan(offset, length);
}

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
