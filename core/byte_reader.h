// Bounds-checked decoding of on-disk fields from a byte span, with readers named after the
// ECMA-119 7.x number formats. A read outside the span yields 0 and is remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace nerit {

class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }
    bool Has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    std::uint8_t Read711(std::size_t offset) const;   // 7.1.1: 8-bit unsigned
    std::uint16_t Read721(std::size_t offset) const;  // 7.2.1: 16-bit little-endian
    std::uint16_t Read722(std::size_t offset) const;  // 7.2.2: 16-bit big-endian
    std::uint32_t Read731(std::size_t offset) const;  // 7.3.1: 32-bit little-endian
    std::uint32_t Read732(std::size_t offset) const;  // 7.3.2: 32-bit big-endian
    // 64-bit little-endian, as partition tables and boot code patches store block addresses.
    std::uint64_t ReadLe64(std::size_t offset) const;
    // 7.3.3: 32-bit in both byte orders; the little-endian half counts, a disagreeing
    // big-endian half is only remembered (TakeByteOrderMismatch).
    std::uint32_t Read733(std::size_t offset) const;

    // The bytes [offset, offset + length), cut to what the span holds.
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t length) const;
    bool Matches(std::size_t offset, std::string_view text) const;

    bool Overran() const { return overran_; }
    // Whether a both-byte-order field read since the last call had halves that disagree; the
    // caller reads it after each such field it wants to report on.
    bool TakeByteOrderMismatch() const { return std::exchange(mismatch_, false); }

  private:
    bool Check(std::size_t offset, std::size_t length) const;

    std::span<const std::uint8_t> bytes_;
    mutable bool overran_ = false;
    mutable bool mismatch_ = false;
};

// The fixed-width readers are defined here, where every decoder of records and entries can
// inline them: they are called several times for each record of a large image.
inline bool ByteReader::Check(std::size_t offset, std::size_t length) const {
    if (Has(offset, length)) {
        return true;
    }
    overran_ = true;
    return false;
}

inline std::uint8_t ByteReader::Read711(std::size_t offset) const {
    return Check(offset, 1) ? bytes_[offset] : 0;
}

inline std::uint16_t ByteReader::Read721(std::size_t offset) const {
    if (!Check(offset, 2)) {
        return 0;
    }
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8U));
}

inline std::uint64_t ByteReader::ReadLe64(std::size_t offset) const {
    if (!Check(offset, 8)) {
        return 0;
    }
    return std::uint64_t{Read731(offset)} | std::uint64_t{Read731(offset + 4)} << 32U;
}

inline std::uint16_t ByteReader::Read722(std::size_t offset) const {
    if (!Check(offset, 2)) {
        return 0;
    }
    return static_cast<std::uint16_t>(bytes_[offset] << 8U | bytes_[offset + 1]);
}

inline std::uint32_t ByteReader::Read731(std::size_t offset) const {
    if (!Check(offset, 4)) {
        return 0;
    }
    return static_cast<std::uint32_t>(bytes_[offset]) |
           static_cast<std::uint32_t>(bytes_[offset + 1]) << 8U |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 16U |
           static_cast<std::uint32_t>(bytes_[offset + 3]) << 24U;
}

inline std::uint32_t ByteReader::Read732(std::size_t offset) const {
    if (!Check(offset, 4)) {
        return 0;
    }
    return static_cast<std::uint32_t>(bytes_[offset]) << 24U |
           static_cast<std::uint32_t>(bytes_[offset + 1]) << 16U |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 8U |
           static_cast<std::uint32_t>(bytes_[offset + 3]);
}

inline std::span<const std::uint8_t> ByteReader::Bytes(std::size_t offset,
                                                       std::size_t length) const {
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

inline std::uint32_t ByteReader::Read733(std::size_t offset) const {
    if (!Check(offset, 8)) {
        return 0;
    }
    const std::uint32_t little = Read731(offset);
    if (Read732(offset + 4) != little) {
        mismatch_ = true;
    }
    return little;
}

}  // namespace nerit
