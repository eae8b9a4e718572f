// Writes logical bytes into a file of raw sectors as whole encoded sectors, a batch of them
// with one system call, so that the file never holds a hole or a half-made sector.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/stored_sector_format.h"
#include "platform/plain_file.h"

namespace nerit {

// A sector the bytes cover only in part keeps the rest of its user data; one past the file's
// end starts from zeros; a write past the end first makes whole every sector in between.
class RawSectorWriter {
  public:
    // `format` is a raw one; `sixteenth` is where logical sector 16's raw sector begins.
    RawSectorWriter(const StoredSectorFormat& format, std::uint64_t sixteenth)
        : format_(format), sixteenth_(sixteenth) {}

    // The bytes at logical `position`, past the system area; returns how many were written.
    std::uint32_t Write(PlainFile& file, std::uint64_t position,
                        std::span<const std::uint8_t> bytes);

  private:
    // One write's view of the file: the logical range it covers and the sectors stored.
    struct Range {
        std::uint64_t position;
        std::span<const std::uint8_t> bytes;
        std::uint64_t storedEnd;  // the first logical sector the file holds no byte of
    };

    bool WriteBatch(PlainFile& file, const Range& range, std::uint64_t first, std::uint32_t count);
    void ReadStored(PlainFile& file, const Range& range, std::uint64_t first, std::uint32_t count);
    std::span<std::uint8_t, iso::kRawSectorSize> Slot(std::uint32_t index);

    StoredSectorFormat format_;
    std::uint64_t sixteenth_;
    std::vector<std::uint8_t> batch_;
};

}  // namespace nerit
