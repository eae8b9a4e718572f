// Encoding of on-disk fields into a byte span, with writers named after the ECMA-119 7.x
// number formats; the mirror of ByteReader. Writes outside the span are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nerit {

class ByteWriter {
  public:
    explicit ByteWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    void Write711(std::size_t offset, std::uint8_t value);    // 7.1.1: 8-bit unsigned
    void Write721(std::size_t offset, std::uint16_t value);   // 7.2.1: 16-bit little-endian
    void Write722(std::size_t offset, std::uint16_t value);   // 7.2.2: 16-bit big-endian
    void Write723(std::size_t offset, std::uint16_t value);   // 7.2.3: 16-bit both orders
    void Write731(std::size_t offset, std::uint32_t value);   // 7.3.1: 32-bit little-endian
    void Write732(std::size_t offset, std::uint32_t value);   // 7.3.2: 32-bit big-endian
    void Write733(std::size_t offset, std::uint32_t value);   // 7.3.3: 32-bit both orders
    void WriteLe64(std::size_t offset, std::uint64_t value);  // 64-bit little-endian
    void WriteBytes(std::size_t offset, std::span<const std::uint8_t> bytes);
    void WriteText(std::size_t offset, std::string_view text);
    void Fill(std::size_t offset, std::size_t length, std::uint8_t value);

  private:
    bool Fits(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    std::span<std::uint8_t> bytes_;
};

}  // namespace nerit
