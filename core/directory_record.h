// Decoding of one directory record (ECMA-119 9.1) with every length checked against the
// record and the bytes that hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/record_date.h"

namespace nerit {

// The fields written in both byte orders whose halves disagree; the little-endian ones count.
struct ByteOrderMismatch {
    bool extent = false;
    bool dataLength = false;

    bool Any() const { return extent || dataLength; }
};

struct DirectoryRecord {
    std::uint8_t length = 0;
    std::uint8_t extAttrLength = 0;
    std::uint32_t extent = 0;
    std::uint32_t dataLength = 0;
    RecordDate date;
    std::uint8_t fileFlags = 0;
    std::span<const std::uint8_t> identifier;
    ByteOrderMismatch mismatch;
};

// None when the record is shorter than an entry's 34 bytes, runs past the bytes given, or
// its identifier runs past the record.
std::optional<DirectoryRecord> DecodeDirectoryRecord(std::span<const std::uint8_t> bytes);
// The record's System Use area: what follows the identifier (and the byte that pads an even
// identifier length) up to the record's length; empty when nothing does.
std::span<const std::uint8_t> SystemUseArea(const DirectoryRecord& record,
                                            std::span<const std::uint8_t> bytes);
// The entry's name: the identifier as text, without its version: a primary identifier ends at its
// first ';', a Joliet one loses only a ';' and digits at its end.
std::string EntryName(std::span<const std::uint8_t> identifier, bool joliet);

}  // namespace nerit
