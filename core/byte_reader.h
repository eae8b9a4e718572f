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

}  // namespace nerit
