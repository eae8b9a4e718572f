// What an image is read from: whole 2048-byte logical sectors by address, the size of the
// logical stream, and, where the sectors lie in a file in one piece, where, so that the
// kernel can copy them. The image containers are sources; a drive or memory can be one too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/result_code.h"

namespace nerit {

// Bytes of a file that the kernel may copy straight from or into.
struct FileRange {
    int descriptor;
    std::uint64_t offset;
};

class SectorSource {
  public:
    SectorSource() = default;
    virtual ~SectorSource() = default;
    SectorSource(const SectorSource&) = delete;
    SectorSource& operator=(const SectorSource&) = delete;

    // Bytes of the logical stream, the system area included.
    virtual std::uint64_t LogicalSize() const = 0;
    // out.size() / 2048 whole sectors from lba on. The bytes after the end of a last partial
    // sector read as zeros; kReadFailed when a sector begins at or past the end, or the
    // medium delivers less than it holds.
    virtual ResultCode ReadSectors(std::uint32_t lba, std::span<std::uint8_t> out) = 0;
    // Where the logical bytes [position, position + length) lie in one piece in a file; none
    // when they do not, or the source has no file.
    virtual std::optional<FileRange> ContiguousRange(std::uint64_t position,
                                                     std::uint64_t length) const = 0;
    // What the source is, in a word: "iso", "bin" and "cif" for the containers.
    virtual std::string_view KindName() const = 0;
    // The bytes of sectors 0 to 15, which ReadSectors gives as zeros, into out (32 KiB), where
    // the source holds them; false when it does not.
    virtual bool ReadSystemArea(std::span<std::uint8_t> /*out*/) { return false; }
};

}  // namespace nerit
