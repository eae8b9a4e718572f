/*
 * Keeps the sector runs already walked as disjoint [first, end) intervals keyed by first sector,
 * plus a depth that Enter raises and Leave lowers.
 */
#include "core/directory_load_guard.h"

#include <iterator>

namespace nerit {

DirectoryLoadGuard::Verdict DirectoryLoadGuard::Enter(std::uint32_t firstSector,
                                                      std::uint32_t sectorCount) {
    if (depth_ >= kMaxDepth) {
        return Verdict::kTooDeep;
    }
    // A zero-length extent is never recorded or refused; it only adds to the depth.
    if (sectorCount > 0) {
        const std::uint64_t end = std::uint64_t{firstSector} + sectorCount;
        // Since the runs are disjoint, only two neighbours can overlap. With 20..30 stored,
        // Enter(25, 10) finds no run after 25, and the run before it ends at 30 > 25, so it is
        // refused.
        const auto after = walked_.upper_bound(firstSector);
        if (after != walked_.end() && after->first < end) {
            return Verdict::kAlreadyWalked;
        }
        if (after != walked_.begin() && std::prev(after)->second > firstSector) {
            return Verdict::kAlreadyWalked;
        }
        walked_.emplace_hint(after, firstSector, end);
    }
    ++depth_;
    return Verdict::kWalk;
}

void DirectoryLoadGuard::Leave() {
    if (depth_ > 0) {
        --depth_;
    }
}

void DirectoryLoadGuard::Reset() {
    walked_.clear();
    depth_ = 0;
}

}  // namespace nerit
