// Bounds the loading of an image's directory tree: no sector of a directory extent is walked
// twice, which cuts loops back to an ancestor and subtrees that two records share, and
// nesting stops at a fixed depth. Together they keep loading linear in the file's size.
#pragma once

#include <cstdint>
#include <map>

namespace nerit {

class DirectoryLoadGuard {
  public:
    enum class Verdict { kWalk, kAlreadyWalked, kTooDeep };
    // Levels of directories below and including the root; far beyond any real disc.
    static constexpr std::uint32_t kMaxDepth = 255;

    // Before walking a directory extent; on kWalk, Leave must follow once it is walked.
    Verdict Enter(std::uint32_t firstSector, std::uint32_t sectorCount);
    void Leave();
    void Reset();

  private:
    std::map<std::uint32_t, std::uint64_t> walked_;  // first sector -> end, disjoint runs
    std::uint32_t depth_ = 0;
};

}  // namespace nerit
