/*
 * Writes numbers and bytes into a fixed span, each writer first checking that its whole field fits
 * and otherwise writing nothing, so an out-of-range write never touches memory past the span.
 */
#include "core/byte_writer.h"

#include <algorithm>

namespace nerit {

void ByteWriter::Write711(std::size_t offset, std::uint8_t value) {
    if (Fits(offset, 1)) {
        bytes_[offset] = value;
    }
}

// Low byte first: 0x1234 is stored as 34 12.
void ByteWriter::Write721(std::size_t offset, std::uint16_t value) {
    if (Fits(offset, 2)) {
        bytes_[offset] = static_cast<std::uint8_t>(value);
        bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8U);
    }
}

// High byte first: 0x1234 is stored as 12 34.
void ByteWriter::Write722(std::size_t offset, std::uint16_t value) {
    if (Fits(offset, 2)) {
        bytes_[offset] = static_cast<std::uint8_t>(value >> 8U);
        bytes_[offset + 1] = static_cast<std::uint8_t>(value);
    }
}

void ByteWriter::Write723(std::size_t offset, std::uint16_t value) {
    // Each half checks its own fit, so near the end of the span the little-endian half can be
    // written without the big-endian one.
    Write721(offset, value);
    Write722(offset + 2, value);
}

void ByteWriter::Write731(std::size_t offset, std::uint32_t value) {
    if (Fits(offset, 4)) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}

void ByteWriter::WriteLe64(std::size_t offset, std::uint64_t value) {
    // Checks all eight bytes before writing, so unlike Write733 it never leaves half a value.
    if (Fits(offset, 8)) {
        Write731(offset, static_cast<std::uint32_t>(value));
        Write731(offset + 4, static_cast<std::uint32_t>(value >> 32U));
    }
}

void ByteWriter::Write732(std::size_t offset, std::uint32_t value) {
    if (Fits(offset, 4)) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
        }
    }
}

void ByteWriter::Write733(std::size_t offset, std::uint32_t value) {
    Write731(offset, value);
    Write732(offset + 4, value);
}

void ByteWriter::WriteBytes(std::size_t offset, std::span<const std::uint8_t> bytes) {
    // A range that does not fit entirely is dropped whole, not cut to the span's end.
    if (Fits(offset, bytes.size())) {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

void ByteWriter::WriteText(std::size_t offset, std::string_view text) {
    if (Fits(offset, text.size())) {
        std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

void ByteWriter::Fill(std::size_t offset, std::size_t length, std::uint8_t value) {
    if (Fits(offset, length)) {
        std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), length, value);
    }
}

}  // namespace nerit
