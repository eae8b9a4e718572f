// The map of taken logical sectors of an image: runs of sectors (extents) that are wholly
// free or wholly in use, an in-use extent shared by several owners through a reference
// count. Every operation is atomic with respect to the others, so a background disposal may
// release while the window thread allocates.
#pragma once

#include <cstdint>
#include <map>
#include <memory_resource>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "core/result_code.h"

namespace nerit {

struct SectorExtent {
    std::uint32_t start = 0;
    std::uint32_t count = 0;     // at least 1
    std::uint32_t refCount = 0;  // owners while in use; 0 when free
    bool inUse = false;
    // Its sectors are in an owner's running total (see AllocateAt); kept while in use.
    bool counted = false;

    std::uint64_t End() const { return std::uint64_t{start} + count; }
};

struct SectorAllocation {
    ResultCode result = ResultCode::kNoSpace;
    // Valid until it is released for the last time, or the map is cleared or reset.
    const SectorExtent* extent = nullptr;
    // The range lay in an extent already in use, which gained an owner.
    bool shared = false;
};

class NeritISOMemMgr {
  public:
    explicit NeritISOMemMgr(std::uint32_t capacity);
    NeritISOMemMgr(const NeritISOMemMgr&) = delete;
    NeritISOMemMgr& operator=(const NeritISOMemMgr&) = delete;

    // Forgets every extent; usedSectors becomes 0 (freeSectors stays until Reset).
    void Clear();
    // One free extent over [0, capacity).
    void Reset();

    // count sectors anywhere, by best fit: the lowest exact fit; else the inner free extent
    // with the smallest surplus (lowest first); the free extent at the end of the map only
    // when no inner one is large enough.
    SectorAllocation Allocate(std::uint32_t count);
    SectorAllocation AllocateBytes(std::uint64_t byteCount);
    // count sectors at the lowest free place at or after from that ends by limit, so that
    // callers advancing from place things in ascending order. Walks the extents from from on.
    SectorAllocation AllocateFirstFit(std::uint32_t from, std::uint32_t count, std::uint32_t limit);
    // Exactly [start, start + count). When start lies in an extent in use and exclusive is
    // false, that extent gains an owner instead (only start is looked at). markCounted marks
    // a newly taken extent as counted in its owner's total, for Release to report.
    SectorAllocation AllocateAt(std::uint32_t start, std::uint32_t count, bool exclusive,
                                bool markCounted = false);
    SectorAllocation AllocateBytesAt(std::uint32_t start, std::uint32_t byteCount);
    // Gives one owner back: kSuccess when the sectors became free, kExtentStillShared when
    // others still hold them, kFailed for an extent that is not in use. When the sectors
    // became free and had been marked counted, countedFreed gets their number, else 0.
    ResultCode Release(const SectorExtent* extent, std::uint32_t* countedFreed = nullptr);
    // End of the last extent in use, 0 when nothing is in use.
    std::uint32_t HighWater() const;

    std::uint32_t Capacity() const { return capacity_; }
    std::uint32_t UsedSectors() const;
    std::uint32_t FreeSectors() const;
    // Every extent in address order.
    std::vector<SectorExtent> Extents() const;
    // Calls visit(extent) for every extent in address order, none copied first.
    template <class Visit>
    void ForEachExtent(Visit&& visit) const {
        const std::lock_guard guard(lock_);
        for (const auto& [start, extent] : extents_) {
            visit(extent);
        }
    }

  private:
    // An image may hold one extent per file: they come from the block pool.
    using ExtentMap = std::pmr::map<std::uint32_t, SectorExtent>;
    // Free extents by (count, start): best fits are found by search, not by a walk.
    using FreeIndex = std::pmr::set<std::pair<std::uint32_t, std::uint32_t>>;

    ExtentMap::iterator Containing(std::uint32_t sector);
    ExtentMap::iterator ChooseBestFit(std::uint32_t count);
    // Takes [start, start + count) out of a free extent that holds it; what lies before and
    // after stays free.
    SectorAllocation Carve(ExtentMap::iterator free, std::uint32_t start, std::uint32_t count,
                           bool markCounted);
    void Coalesce(ExtentMap::iterator freed);
    void IndexFree(const SectorExtent& extent) { freeBySize_.emplace(extent.count, extent.start); }
    void UnindexFree(const SectorExtent& extent) {
        freeBySize_.erase({extent.count, extent.start});
    }
    // The free extent that was indexed as `before` is now `after`; its index entry is reused.
    void ReindexFree(const SectorExtent& before, const SectorExtent& after);

    const std::uint32_t capacity_;
    mutable std::mutex lock_;
    ExtentMap extents_;
    FreeIndex freeBySize_;
    std::uint32_t usedSectors_ = 0;
    std::uint32_t freeSectors_ = 0;
};

}  // namespace nerit
