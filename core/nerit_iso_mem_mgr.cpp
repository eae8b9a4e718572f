/*
 * Keeps sectors [0, capacity) as a map from start sector to extent, where every extent is wholly
 * free or wholly in use, alongside an index of free extents ordered by (count, start). Allocation
 * picks or locates a free extent, and Carve splits it so that the taken range becomes its own
 * extent. Release drops one owner; on the last one, Coalesce merges the freed extent with its free
 * neighbours. Each public call holds lock_ and keeps usedSectors_ and freeSectors_ in step with
 * the extents, while the private helpers run under the caller's lock.
 */
#include "core/nerit_iso_mem_mgr.h"

#include <algorithm>
#include <limits>

#include "core/iso9660.h"
#include "platform/block_pool.h"

namespace nerit {

// Both containers draw their nodes from the shared block pool; Reset then lays out the single free
// extent.
NeritISOMemMgr::NeritISOMemMgr(std::uint32_t capacity)
    : capacity_(capacity), extents_(&BlockPool::Shared()), freeBySize_(&BlockPool::Shared()) {
    Reset();
}

// Unlike Reset, this leaves freeSectors_ as it was, so later requests can pass the free-space
// check yet find no extent and fail.
void NeritISOMemMgr::Clear() {
    const std::lock_guard guard(lock_);
    extents_.clear();
    freeBySize_.clear();
    usedSectors_ = 0;
}

void NeritISOMemMgr::Reset() {
    const std::lock_guard guard(lock_);
    extents_.clear();
    freeBySize_.clear();
    usedSectors_ = 0;
    freeSectors_ = capacity_;
    if (capacity_ > 0) {
        const SectorExtent whole{0, capacity_, 0, false};
        extents_.emplace(0, whole);
        IndexFree(whole);
    }
}

// The predecessor of upper_bound is the only extent that can hold sector. With extents at 0 (count
// 10) and 10 (count 5), sector 12 gives the one at 10, and sector 15 gives end().
NeritISOMemMgr::ExtentMap::iterator NeritISOMemMgr::Containing(std::uint32_t sector) {
    auto it = extents_.upper_bound(sector);
    if (it == extents_.begin()) {
        return extents_.end();
    }
    --it;
    return sector < it->second.End() ? it : extents_.end();
}

NeritISOMemMgr::ExtentMap::iterator NeritISOMemMgr::ChooseBestFit(std::uint32_t count) {
    // Clear keeps freeSectors, so a cleared map gets this far with no extents at all.
    if (extents_.empty()) {
        return extents_.end();
    }
    // Pairs sort by count, then start, so the first pair not below (count, 0) is the
    // lowest-starting extent of exactly count sectors, if one exists.
    const auto exact = freeBySize_.lower_bound({count, 0});
    if (exact != freeBySize_.end() && exact->first == count) {
        return extents_.find(exact->second);
    }
    // The free extent at the end of the map is the last resort: it keeps the image short.
    const auto tail = std::prev(extents_.end());
    // This is the first pair with more than count sectors: the smallest surplus, then the lowest
    // start. With free (4 at 20), (8 at 50) and tail (6 at 100), count 5 hits the tail first,
    // steps past it and picks 50.
    auto larger = freeBySize_.upper_bound({count, std::numeric_limits<std::uint32_t>::max()});
    if (larger != freeBySize_.end() && larger->second == tail->first) {
        ++larger;
    }
    if (larger != freeBySize_.end()) {
        return extents_.find(larger->second);
    }
    if (!tail->second.inUse && tail->second.count > count) {
        return tail;
    }
    return extents_.end();
}

// Moving the node handle reuses the set's node for the new key, so nothing is allocated between
// the erase and the insert.
void NeritISOMemMgr::ReindexFree(const SectorExtent& before, const SectorExtent& after) {
    auto entry = freeBySize_.extract({before.count, before.start});
    entry.value() = {after.count, after.start};
    freeBySize_.insert(std::move(entry));
}

// Taking 5 at 15 from free [10, 30) shrinks the holder to [10, 15), inserts [15, 20) as taken and
// [20, 30) as free. The index entry (20, 10) becomes (5, 10), and (10, 20) is added. The pointer
// returned lives in a map node, so later inserts and erases elsewhere leave it valid.
SectorAllocation NeritISOMemMgr::Carve(ExtentMap::iterator free, std::uint32_t start,
                                       std::uint32_t count, bool markCounted) {
    SectorExtent& holder = free->second;
    const SectorExtent whole = holder;
    const std::uint64_t end = whole.End();
    const bool restFree = end > std::uint64_t{start} + count;
    const SectorExtent rest{
        start + count, restFree ? static_cast<std::uint32_t>(end - start - count) : 0, 0, false};
    auto taken = free;
    if (start > whole.start) {
        holder.count = start - whole.start;
        ReindexFree(whole, holder);
        taken = extents_.emplace_hint(std::next(free), start, SectorExtent{start, count, 0, false});
        if (restFree) {
            IndexFree(rest);
        }
    } else {
        holder.count = count;
        if (restFree) {
            ReindexFree(whole, rest);
        } else {
            UnindexFree(whole);
        }
    }
    if (restFree) {
        extents_.emplace_hint(std::next(taken), rest.start, rest);
    }
    SectorExtent& extent = taken->second;
    extent.inUse = true;
    extent.refCount = 1;
    extent.counted = markCounted;
    freeSectors_ -= count;
    usedSectors_ += count;
    return {ResultCode::kSuccess, &extent, false};
}

SectorAllocation NeritISOMemMgr::Allocate(std::uint32_t count) {
    const std::lock_guard guard(lock_);
    if (count == 0 || count > freeSectors_) {
        return {};
    }
    const auto chosen = ChooseBestFit(count);
    if (chosen == extents_.end()) {
        return {};
    }
    return Carve(chosen, chosen->first, count, false);
}

SectorAllocation NeritISOMemMgr::AllocateBytes(std::uint64_t byteCount) {
    return Allocate(iso::SectorsForBytes(byteCount));
}

SectorAllocation NeritISOMemMgr::AllocateFirstFit(std::uint32_t from, std::uint32_t count,
                                                  std::uint32_t limit) {
    const std::lock_guard guard(lock_);
    if (count == 0 || count > freeSectors_) {
        return {};
    }
    auto it = Containing(from);
    for (it = it == extents_.end() ? extents_.lower_bound(from) : it;
         it != extents_.end() && it->first < limit; ++it) {
        const std::uint32_t start = std::max(from, it->first);
        if (!it->second.inUse && it->second.End() - start >= count) {
            // The first free extent with room decides. Any later one starts higher, so if this one
            // runs past limit, every later fit would too.
            return std::uint64_t{start} + count <= limit ? Carve(it, start, count, false)
                                                         : SectorAllocation{};
        }
    }
    return {};
}

SectorAllocation NeritISOMemMgr::AllocateAt(std::uint32_t start, std::uint32_t count,
                                            bool exclusive, bool markCounted) {
    const std::lock_guard guard(lock_);
    if (count == 0 || count > freeSectors_) {
        return {};
    }
    const auto found = Containing(start);
    if (found == extents_.end()) {
        return {};
    }
    // Sharing looks only at start: count is not compared with the shared extent, and the caller
    // gets the existing pointer with shared set.
    if (found->second.inUse) {
        if (exclusive) {
            return {};
        }
        ++found->second.refCount;
        return {ResultCode::kSuccess, &found->second, true};
    }
    // The whole range must lie inside the one free extent found; a range reaching past its end
    // fails.
    if (std::uint64_t{start} + count > found->second.End()) {
        return {};
    }
    return Carve(found, start, count, markCounted);
}

SectorAllocation NeritISOMemMgr::AllocateBytesAt(std::uint32_t start, std::uint32_t byteCount) {
    return AllocateAt(start, iso::SectorsForBytes(byteCount), false);
}

ResultCode NeritISOMemMgr::Release(const SectorExtent* extent, std::uint32_t* countedFreed) {
    const std::lock_guard guard(lock_);
    // This is zeroed first, so callers read 0 on failure and while the extent is still shared.
    if (countedFreed != nullptr) {
        *countedFreed = 0;
    }
    if (extent == nullptr) {
        return ResultCode::kFailed;
    }
    const auto it = extents_.find(extent->start);
    // The pointer must be the map's own value, not a copy such as one from Extents(), and that
    // extent must still be in use.
    if (it == extents_.end() || &it->second != extent || !it->second.inUse) {
        return ResultCode::kFailed;
    }
    SectorExtent& held = it->second;
    if (held.refCount > 1) {
        --held.refCount;
        return ResultCode::kExtentStillShared;
    }
    if (countedFreed != nullptr && held.counted) {
        *countedFreed = held.count;
    }
    held.inUse = false;
    held.refCount = 0;
    held.counted = false;
    usedSectors_ -= held.count;
    freeSectors_ += held.count;
    Coalesce(it);
    return ResultCode::kSuccess;
}

// Extents tile the range without gaps, so map neighbours are sector neighbours. Free [0, 4), freed
// [4, 6) and free [6, 10) become one extent [0, 10) of count 10. The freed extent had no index
// entry while in use, so only its neighbours are unindexed.
void NeritISOMemMgr::Coalesce(ExtentMap::iterator freed) {
    auto first = freed;
    while (first != extents_.begin() && !std::prev(first)->second.inUse) {
        --first;
    }
    auto last = freed;
    while (std::next(last) != extents_.end() && !std::next(last)->second.inUse) {
        ++last;
    }
    for (auto it = first; it != std::next(last); ++it) {
        if (it != freed) {
            UnindexFree(it->second);
        }
    }
    first->second.count = static_cast<std::uint32_t>(last->second.End() - first->first);
    extents_.erase(std::next(first), std::next(last));
    IndexFree(first->second);
}

std::uint32_t NeritISOMemMgr::HighWater() const {
    const std::lock_guard guard(lock_);
    if (extents_.empty()) {
        return 0;
    }
    // Free extents never touch, so when the last one is free the one before it is in use.
    auto last = std::prev(extents_.end());
    if (!last->second.inUse) {
        if (last == extents_.begin()) {
            return 0;
        }
        --last;
    }
    return static_cast<std::uint32_t>(last->second.End());
}

std::uint32_t NeritISOMemMgr::UsedSectors() const {
    const std::lock_guard guard(lock_);
    return usedSectors_;
}

std::uint32_t NeritISOMemMgr::FreeSectors() const {
    const std::lock_guard guard(lock_);
    return freeSectors_;
}

// The copies are taken under the lock, so this is a snapshot, and its elements cannot be passed to
// Release.
std::vector<SectorExtent> NeritISOMemMgr::Extents() const {
    std::vector<SectorExtent> all;
    ForEachExtent([&all](const SectorExtent& extent) { all.push_back(extent); });
    return all;
}

}  // namespace nerit
