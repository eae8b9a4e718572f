// Directory records as a save writes them (ECMA-119 9.1): the fixed fields, and the names of a
// node in the primary (8.3) and Joliet hierarchies.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/iso9660.h"
#include "core/record_date.h"
#include "core/short_name.h"

namespace nerit {

class NeritISONodeObject;

struct RecordBytes {
    std::array<std::uint8_t, iso::kMaxRecordLength> bytes{};
    std::size_t length = 0;

    std::span<const std::uint8_t> View() const { return {bytes.data(), length}; }
};

struct RecordFields {
    std::uint32_t extent = 0;
    std::uint32_t dataLength = 0;
    RecordDate date;
    std::uint8_t fileFlags = 0;
    std::uint8_t extAttrLength = 0;
};

// A record: 33 bytes of fields, the identifier, a padding byte when its length is odd, then
// the System Use entries, padded to an even length.
RecordBytes BuildRecord(const RecordFields& fields, std::span<const std::uint8_t> identifier,
                        std::span<const std::uint8_t> systemUse = {});
// The record of a directory for itself (identifier 0x00) or as the parent of its subfolders
// (0x01): 34 bytes and its System Use entries.
RecordBytes BuildSelfRecord(const RecordFields& fields, std::uint8_t identifier,
                            std::span<const std::uint8_t> systemUse = {});
// The length of such a record.
std::size_t RecordLength(std::size_t identifierLength, std::size_t systemUseLength = 0);

// Joliet names are cut at 103 characters, as genisoimage's -joliet-long cuts them: libarchive
// reads no more of a name than that, so longer ones would meet there.
inline constexpr std::size_t kMaxJolietCharacters = 103;
// What a save writes for a character an identifier may not hold.
inline constexpr char kIdentifierReplacement = '_';

// The primary identifier: the short name in upper case, at most 12 bytes, no version, with '_'
// for what a Joliet name may not hold either (a ';' would read as the version's start). A
// marker (a "~N" that sets it apart from a sibling's) goes at the end of its base, which gives
// up characters to keep the 8.3 shape.
std::vector<std::uint8_t> PrimaryIdentifier(const NeritISONodeObject& node,
                                            std::string_view marker = {});
// A byte of a short name as the primary identifier holds it.
inline char PrimaryIdentifierByte(char byte) {
    return iso::ForbiddenInJoliet(static_cast<unsigned char>(byte)) ? kIdentifierReplacement
                                                                    : FoldCase(byte);
}
// The Joliet identifier: the long name as UCS-2 big-endian with '_' for the characters Joliet
// forbids, at most 103 characters (what every reader takes whole). A longer name is cut in
// front of its extension (what follows its last '.', when short), never inside a surrogate pair;
// a marker goes in front of the extension the same way.
std::vector<std::uint8_t> JolietIdentifier(const NeritISONodeObject& node,
                                           std::string_view marker = {});
// Their lengths in bytes without a marker, for sizing directories without making every
// identifier.
std::size_t PrimaryIdentifierLength(const NeritISONodeObject& node);
std::size_t JolietIdentifierLength(const NeritISONodeObject& node);

}  // namespace nerit
