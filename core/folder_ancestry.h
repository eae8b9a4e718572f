// The folders on disk being added into an image, from the outermost in: a folder that is
// one of them again (mounted again inside itself) would be added forever.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace nerit {

class FolderAncestry {
  public:
    // Nesting stops here too, for trees deeper than any disc.
    static constexpr std::size_t kMaxDepth = 255;

    // Before adding a folder's entries; false when it is already being added (or too deep).
    bool Enter(std::uint64_t device, std::uint64_t inode);
    void Leave() { folders_.pop_back(); }

  private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> folders_;
};

}  // namespace nerit
