// The POSIX side of an entry: type and permission bits, owner, link count and times, as Rock
// Ridge records them in an image or lstat gives them for a file on disk. Kept in every node, so
// it stays small; a mode of 0 says the entry has none.
#pragma once

#include <cstdint>
#include <limits>

namespace nerit {

struct PosixAttributes {
    // A time not recorded.
    static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t links = 0;
    // Seconds since 1970-01-01 UTC.
    std::int64_t modifyTime = kNoTime;
    std::int64_t accessTime = kNoTime;
    std::int64_t changeTime = kNoTime;

    bool Any() const { return mode != 0; }
};

}  // namespace nerit
