// How one directory's System Use entries are split between its records and continuation areas:
// what fits stays in the record, the rest goes on through a CE entry into blocks of the
// directory's own, none of its pieces crossing a block (as readers take them).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nerit {

class SystemUseLayout {
  public:
    // The continuation blocks start at this sector; while sizing, any will do.
    explicit SystemUseLayout(std::uint32_t continuationStart = 0)
        : continuationStart_(continuationStart) {}

    // The part of entries (whole entries, each self-delimiting) that goes into a record with
    // room bytes to spare, ending with a CE to the rest when not all fit.
    std::vector<std::uint8_t> Place(std::span<const std::uint8_t> entries, std::size_t room);

    std::uint32_t ContinuationSectors() const;
    // The continuation blocks' bytes, whole sectors.
    const std::vector<std::uint8_t>& Continuation() const { return continuation_; }

  private:
    struct Piece {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    // Places entries in the continuation blocks, chaining through CE where a block is too small.
    Piece PlaceRest(std::span<const std::uint8_t> entries);
    // Bytes of whole entries from the front that fit in room.
    static std::size_t FittingPrefix(std::span<const std::uint8_t> entries, std::size_t room);
    static void PutContinuation(std::span<std::uint8_t> at, Piece piece);

    std::uint32_t continuationStart_;
    std::vector<std::uint8_t> continuation_;
    std::size_t used_ = 0;  // bytes of continuation_ taken
};

}  // namespace nerit
