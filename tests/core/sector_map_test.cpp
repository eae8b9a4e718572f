/*
 * Exercises the NeritISOMemMgr sector map, whose extents tile the whole capacity and carry
 * reference counts: Allocate picks by best fit, AllocateAt places a run at a given sector or adds
 * an owner to an extent in use, AllocateFirstFit scans from a cursor up to a limit, and Release
 * drops one owner and merges free neighbours. Lay builds a map from a head of used runs and holes,
 * and Runs and ExpectConsistent check the tiling and counts after each step. ReferenceMap restates
 * the choices as a linear walk, and seeded random runs must match it extent for extent. A last
 * test releases from a second thread while the first keeps allocating.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/iso9660.h"
#include "core/nerit_iso_mem_mgr.h"

namespace nerit {
namespace {

// The largest map the image format allows, used wherever the size of the map does not matter.
constexpr std::uint32_t kCapacity = iso::kMaxImageSectors;

// One extent as the tests compare them; refs 0 means free.
struct Span {
    std::uint32_t start;
    std::uint32_t count;
    std::uint32_t refs;

    // Defaulted equality lets whole vectors of spans be compared in one EXPECT_EQ.
    bool operator==(const Span&) const = default;
};

// Google Test finds this overload to print spans in failure messages.
void PrintTo(const Span& run, std::ostream* out) {
    *out << "[" << run.start << "+" << run.count << " refs " << run.refs << "]";
}

// Flattens the map's extents into spans and checks on the way that each extent's inUse flag agrees
// with a reference count above zero.
std::vector<Span> Runs(const NeritISOMemMgr& map) {
    std::vector<Span> runs;
    for (const SectorExtent& extent : map.Extents()) {
        EXPECT_EQ(extent.inUse, extent.refCount > 0) << "at " << extent.start;
        runs.push_back({extent.start, extent.count, extent.refCount});
    }
    return runs;
}

// The extents tile [0, capacity), no two free ones touch, and the counts agree with them.
void ExpectConsistent(const NeritISOMemMgr& map) {
    // The start the next extent must have; it ends at the capacity when the tiling is complete.
    std::uint64_t next = 0;
    std::uint64_t used = 0;
    bool previousFree = false;
    for (const SectorExtent& extent : map.Extents()) {
        ASSERT_EQ(extent.start, next);
        ASSERT_GE(extent.count, 1U);
        // Two adjacent free extents would mean a release or split left a merge undone.
        ASSERT_FALSE(previousFree && !extent.inUse) << "free extents touch at " << extent.start;
        previousFree = !extent.inUse;
        used += extent.inUse ? extent.count : 0;
        next = extent.End();
    }
    EXPECT_EQ(next, map.Capacity());
    EXPECT_EQ(map.UsedSectors(), used);
    // Widened to 64 bits before adding, so the sum cannot wrap at the largest capacity.
    EXPECT_EQ(std::uint64_t{map.UsedSectors()} + map.FreeSectors(), map.Capacity());
}

// Builds a map from a description of its head: runs in use and holes, back to back from
// sector 0; whatever the description does not reach stays free as the tail.
struct Piece {
    std::uint32_t count;
    bool used;
};
constexpr bool kUsed = true;
constexpr bool kHole = false;

// The extents in use that were laid, in address order.
std::vector<const SectorExtent*> Lay(NeritISOMemMgr& map, const std::vector<Piece>& pieces) {
    std::vector<const SectorExtent*> laid;
    std::uint32_t at = 0;
    for (const Piece& piece : pieces) {
        if (piece.used) {
            // Used pieces are placed exclusively at the running offset; holes only advance it.
            const SectorAllocation taken = map.AllocateAt(at, piece.count, true);
            EXPECT_EQ(taken.result, ResultCode::kSuccess) << "laying " << at;
            laid.push_back(taken.extent);
        }
        // For the holes534 head below: used 0 to 10, hole 10 to 15, used 15 to 20, hole 20 to 23,
        // used 23 to 28, hole 28 to 32, used 32 to 37.
        at += piece.count;
    }
    return laid;
}

TEST(SectorMapTest, FirstAllocationAfterResetTakesTheSystemArea) {
    NeritISOMemMgr map(kCapacity);
    // A fresh map is one free extent, which is also the tail, so the request takes its lowest 16
    // sectors and splits the rest off behind it.
    const SectorAllocation taken = map.Allocate(16);
    ASSERT_EQ(taken.result, ResultCode::kSuccess);
    ASSERT_NE(taken.extent, nullptr);
    EXPECT_EQ(taken.extent->start, 0U);
    EXPECT_EQ(taken.extent->count, 16U);
    EXPECT_FALSE(taken.shared);
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, 16, 1}, {16, kCapacity - 16, 0}}));
    EXPECT_EQ(map.UsedSectors(), 16U);
    EXPECT_EQ(map.FreeSectors(), kCapacity - 16);

    // Reset gives back one free extent over the whole capacity.
    map.Reset();
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, kCapacity, 0}}));
    EXPECT_EQ(map.UsedSectors(), 0U);
    EXPECT_EQ(map.FreeSectors(), kCapacity);
}

// An exact fit wins at once. Otherwise the smallest surplus wins, and ties go to the lower
// address. The last extent, the tail, is taken only when nothing else fits. For holes534 and a
// request of 2, the surpluses are 3, 1 and 2, so the hole at 20 wins.
TEST(SectorMapTest, AllocateChoosesByBestFit) {
    struct Case {
        const char* label;
        std::uint32_t capacity;
        std::vector<Piece> head;
        std::uint32_t request;
        std::optional<std::uint32_t> start;  // none: kNoSpace
    };
    // Holes of 5, 3 and 4 at 10, 20 and 28, then the tail from 37.
    const std::vector<Piece> holes534 = {{10, kUsed}, {5, kHole}, {5, kUsed}, {3, kHole},
                                         {5, kUsed},  {4, kHole}, {5, kUsed}};
    // In "tail is the last resort" the hole at 10 has surplus 5 and the tail at 20 has surplus 1,
    // yet the hole wins. In "with the end in use" the last extent is used, so the free run at 20
    // counts as an inner hole.
    const Case cases[] = {
        {"exact hole of 3", kCapacity, holes534, 3, 20},
        {"smallest surplus beats lower address", kCapacity, holes534, 2, 20},
        {"exact 4 beats the earlier 5", kCapacity, holes534, 4, 28},
        {"exact 5", kCapacity, holes534, 5, 10},
        {"no hole fits: the tail", kCapacity, holes534, 6, 37},
        {"equal holes: the lower",
         kCapacity,
         {{10, kUsed}, {4, kHole}, {1, kUsed}, {4, kHole}, {1, kUsed}},
         2,
         10},
        {"equal surplus: the lower",
         kCapacity,
         {{1, kUsed}, {5, kHole}, {1, kUsed}, {4, kHole}, {1, kUsed}, {5, kHole}, {1, kUsed}},
         3,
         7},
        {"tail only: its lowest sectors", kCapacity, {{40, kUsed}}, 7, 40},
        {"empty map", kCapacity, {}, 9, 0},
        {"exact tail beats an inner surplus", 60, {{10, kUsed}, {25, kHole}, {5, kUsed}}, 20, 40},
        {"tail is the last resort", 22, {{10, kUsed}, {6, kHole}, {4, kUsed}}, 1, 10},
        {"with the end in use, the last hole is inner",
         24,
         {{10, kUsed}, {6, kHole}, {4, kUsed}, {2, kHole}, {2, kUsed}},
         1,
         20},
        {"free sectors but no extent large enough",
         20,
         {{5, kUsed}, {3, kHole}, {4, kUsed}, {3, kHole}, {5, kUsed}},
         4,
         std::nullopt},
        {"more than the free sectors", 20, {{15, kUsed}}, 6, std::nullopt},
        {"nothing", kCapacity, holes534, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NeritISOMemMgr map(c.capacity);
        Lay(map, c.head);
        // Taken before the call, so a refused request can be checked to have left the map
        // untouched.
        const std::vector<Span> before = Runs(map);
        const SectorAllocation taken = map.Allocate(c.request);
        if (!c.start) {
            EXPECT_EQ(taken.result, ResultCode::kNoSpace);
            EXPECT_EQ(taken.extent, nullptr);
            EXPECT_EQ(Runs(map), before);
            continue;
        }
        ASSERT_EQ(taken.result, ResultCode::kSuccess);
        EXPECT_EQ(taken.extent->start, *c.start);
        EXPECT_EQ(taken.extent->count, c.request);
        EXPECT_EQ(taken.extent->refCount, 1U);
        ExpectConsistent(map);
    }
}

// Byte counts round up to 2048-byte sectors: 2049 takes 2, 4097 takes 3, and 0 is refused.
TEST(SectorMapTest, AllocateBytesRoundsUpToWholeSectors) {
    struct Case {
        std::uint32_t bytes;
        std::uint32_t sectors;  // 0: kNoSpace
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2048, 1}, {2049, 2}, {4096, 2}, {4097, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        NeritISOMemMgr map(kCapacity);
        const SectorAllocation taken = map.AllocateBytes(c.bytes);
        if (c.sectors == 0) {
            EXPECT_EQ(taken.result, ResultCode::kNoSpace);
            continue;
        }
        ASSERT_EQ(taken.result, ResultCode::kSuccess);
        EXPECT_EQ(taken.extent->count, c.sectors);
        EXPECT_EQ(map.UsedSectors(), c.sectors);
    }
}

TEST(SectorMapTest, AllocateAtSplitsAFreeExtent) {
    NeritISOMemMgr map(kCapacity);
    // Into a free map this splits the one free extent into three, with the free pieces on both
    // sides.
    const SectorAllocation taken = map.AllocateAt(100, 10, false);
    ASSERT_EQ(taken.result, ResultCode::kSuccess);
    EXPECT_FALSE(taken.shared);
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, 100, 0}, {100, 10, 1}, {110, kCapacity - 110, 0}}));

    // 2049 bytes need 2 sectors, so the run at 200 covers 200 and 201.
    const SectorAllocation bytes = map.AllocateBytesAt(200, 2049);
    ASSERT_EQ(bytes.result, ResultCode::kSuccess);
    EXPECT_EQ(bytes.extent->start, 200U);
    EXPECT_EQ(bytes.extent->count, 2U);
    EXPECT_FALSE(bytes.shared);
    EXPECT_EQ(map.AllocateBytesAt(300, 0).result, ResultCode::kNoSpace);
    ExpectConsistent(map);
}

// [100, 110) in use, everything else free.
TEST(SectorMapTest, AllocateAtOverAnExtentInUse) {
    struct Case {
        const char* label;
        std::uint32_t start;
        std::uint32_t count;
        bool exclusive;
        ResultCode result;
        Span extent;  // after the call; unused on failure
        // Whether the call added an owner to an existing extent instead of taking free sectors.
        bool shared;
    };
    const Case cases[] = {
        {"inside, shared", 105, 3, false, ResultCode::kSuccess, {100, 10, 2}, true},
        {"only the start counts", 109, 50, false, ResultCode::kSuccess, {100, 10, 2}, true},
        {"inside, exclusive", 105, 3, true, ResultCode::kNoSpace, {}, false},
        {"free start, runs into the used extent", 95, 10, false, ResultCode::kNoSpace, {}, false},
        {"free up to the used extent", 95, 5, true, ResultCode::kSuccess, {95, 5, 1}, false},
        {"free right behind it", 110, 5, true, ResultCode::kSuccess, {110, 5, 1}, false},
        {"no sectors", 105, 0, false, ResultCode::kNoSpace, {}, false},
        {"past the end of the map", kCapacity - 1, 2, false, ResultCode::kNoSpace, {}, false},
        {"outside the map", kCapacity, 1, false, ResultCode::kNoSpace, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NeritISOMemMgr map(kCapacity);
        // The fixture every case starts from.
        ASSERT_EQ(map.AllocateAt(100, 10, false).result, ResultCode::kSuccess);
        const std::vector<Span> before = Runs(map);
        const SectorAllocation got = map.AllocateAt(c.start, c.count, c.exclusive);
        EXPECT_EQ(got.result, c.result);
        if (c.result != ResultCode::kSuccess) {
            EXPECT_EQ(Runs(map), before);
            continue;
        }
        ASSERT_NE(got.extent, nullptr);
        EXPECT_EQ((Span{got.extent->start, got.extent->count, got.extent->refCount}), c.extent);
        EXPECT_EQ(got.shared, c.shared);
        ExpectConsistent(map);
    }
}

// The shared call returns the very extent the first call made. Either handle then names the same
// extent, so whichever is released first only drops the count to 1.
TEST(SectorMapTest, SharedExtentIsFreedByItsLastOwnerAndMerges) {
    NeritISOMemMgr map(kCapacity);
    const SectorAllocation first = map.AllocateAt(100, 10, false);
    const SectorAllocation second = map.AllocateAt(105, 3, false);
    ASSERT_EQ(second.result, ResultCode::kSuccess);
    ASSERT_EQ(second.extent, first.extent);
    EXPECT_EQ(first.extent->refCount, 2U);

    EXPECT_EQ(map.Release(second.extent), ResultCode::kExtentStillShared);
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, 100, 0}, {100, 10, 1}, {110, kCapacity - 110, 0}}));
    EXPECT_EQ(map.UsedSectors(), 10U);

    // The last owner frees it, and it merges with the free runs on both sides into one extent
    // again.
    EXPECT_EQ(map.Release(first.extent), ResultCode::kSuccess);
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, kCapacity, 0}}));
    EXPECT_EQ(map.FreeSectors(), kCapacity);
}

// With no free sectors even a share is refused, since the request count is checked against the
// free count before any extent is looked at.
TEST(SectorMapTest, SharingNeedsFreeSectorsToo) {
    NeritISOMemMgr map(10);
    ASSERT_EQ(map.AllocateAt(0, 10, false).result, ResultCode::kSuccess);
    EXPECT_EQ(map.AllocateAt(3, 1, false).result, ResultCode::kNoSpace);
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, 10, 1}}));
}

// Releasing the extent at 10 joins it with every free neighbour. Between two holes, 5 to 10, 10 to
// 15 and 15 to 20 become one free run of 15 at 5.
TEST(SectorMapTest, ReleaseMergesWithFreeNeighbours) {
    struct Case {
        const char* label;
        std::vector<Piece> head;  // the extent released is the one at sector 10, 5 long
        std::vector<Span> after;
    };
    const Case cases[] = {
        {"between two holes",
         {{5, kUsed}, {5, kHole}, {5, kUsed}, {5, kHole}, {5, kUsed}},
         {{0, 5, 1}, {5, 15, 0}, {20, 5, 1}, {25, 75, 0}}},
        {"hole in front only",
         {{5, kUsed}, {5, kHole}, {5, kUsed}, {5, kUsed}},
         {{0, 5, 1}, {5, 10, 0}, {15, 5, 1}, {20, 80, 0}}},
        {"the tail behind only", {{10, kUsed}, {5, kUsed}}, {{0, 10, 1}, {10, 90, 0}}},
        {"used on both sides",
         {{10, kUsed}, {5, kUsed}, {5, kUsed}},
         {{0, 10, 1}, {10, 5, 0}, {15, 5, 1}, {20, 80, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NeritISOMemMgr map(100);
        const std::vector<const SectorExtent*> laid = Lay(map, c.head);
        const auto at10 = std::find_if(laid.begin(), laid.end(),
                                       [](const SectorExtent* e) { return e->start == 10; });
        ASSERT_NE(at10, laid.end());
        EXPECT_EQ(map.Release(*at10), ResultCode::kSuccess);
        EXPECT_EQ(Runs(map), c.after);
        ExpectConsistent(map);
    }
}

// The map recognises only the extent pointers it handed out. Copies fail even when they describe a
// used extent, null fails, and none of the three changes the map.
TEST(SectorMapTest, ReleasingWhatIsNotInUseFails) {
    NeritISOMemMgr map(100);
    ASSERT_EQ(map.AllocateAt(10, 5, false).result, ResultCode::kSuccess);
    const std::vector<Span> before = Runs(map);
    const SectorExtent freeCopy = map.Extents().front();
    const SectorExtent usedCopy = map.Extents()[1];
    EXPECT_EQ(map.Release(&freeCopy), ResultCode::kFailed);
    EXPECT_EQ(map.Release(&usedCopy), ResultCode::kFailed);  // not one the map handed out
    EXPECT_EQ(map.Release(nullptr), ResultCode::kFailed);
    EXPECT_EQ(Runs(map), before);
}

// With 16 used, a 284-sector hole and 10 used, the last used extent ends at 16 + 284 + 10 = 310.
// With nothing in use the high water is 0.
TEST(SectorMapTest, HighWaterIsTheEndOfTheLastExtentInUse) {
    struct Case {
        const char* label;
        std::vector<Piece> head;
        std::uint32_t highWater;
    };
    const Case cases[] = {
        {"nothing in use", {}, 0},
        {"free behind the last", {{16, kUsed}, {284, kHole}, {10, kUsed}}, 310},
        {"only at the start", {{16, kUsed}}, 16},
        {"full", {{1000, kUsed}}, 1000},
        {"free in front", {{300, kHole}, {10, kUsed}}, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NeritISOMemMgr map(1000);
        Lay(map, c.head);
        EXPECT_EQ(map.HighWater(), c.highWater);
    }
}

// Takes the lowest free place at or after the cursor whose end stays within the limit. From 16
// inside the hole 10 to 18, only 2 sectors remain, so a request of 3 lands at the tail, 23. In
// "would cross the limit" the tail starts at 17, and 17 + 3 = 20 passes 19.
TEST(SectorMapTest, FirstFitTakesTheLowestPlaceFromTheCursorOn) {
    struct Case {
        const char* label;
        std::vector<Piece> head;
        std::uint32_t from;
        std::uint32_t request;
        std::uint32_t limit;
        std::optional<std::uint32_t> start;  // none: refused
    };
    const Case cases[] = {
        {"lowest hole that fits",
         {{10, kUsed}, {2, kHole}, {5, kUsed}, {8, kHole}, {5, kUsed}},
         0,
         3,
         1000,
         17},
        {"from inside a hole", {{10, kUsed}, {8, kHole}, {5, kUsed}}, 12, 3, 1000, 12},
        {"rest of a hole too small", {{10, kUsed}, {8, kHole}, {5, kUsed}}, 16, 3, 1000, 23},
        {"exactly up to the limit", {{10, kUsed}, {8, kHole}, {5, kUsed}}, 0, 8, 18, 10},
        {"would cross the limit", {{10, kUsed}, {2, kHole}, {5, kUsed}}, 0, 3, 19, std::nullopt},
        {"nothing before the limit", {{10, kUsed}}, 0, 1, 10, std::nullopt},
        {"zero sectors", {}, 0, 0, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NeritISOMemMgr map(1000);
        Lay(map, c.head);
        const SectorAllocation taken = map.AllocateFirstFit(c.from, c.request, c.limit);
        ASSERT_EQ(Succeeded(taken.result), c.start.has_value());
        if (c.start) {
            EXPECT_EQ(taken.extent->start, *c.start);
            EXPECT_EQ(taken.extent->count, c.request);
        }
        ExpectConsistent(map);
    }
}

// Clear empties the extent list without touching the free count, and after it every allocation
// fails until Reset rebuilds the single free extent.
TEST(SectorMapTest, ClearForgetsEveryExtent) {
    NeritISOMemMgr map(100);
    ASSERT_EQ(map.Allocate(30).result, ResultCode::kSuccess);
    map.Clear();
    EXPECT_TRUE(map.Extents().empty());
    EXPECT_EQ(map.UsedSectors(), 0U);
    EXPECT_EQ(map.FreeSectors(), 70U);  // left as it was until Reset
    EXPECT_EQ(map.HighWater(), 0U);
    EXPECT_EQ(map.Allocate(5).result, ResultCode::kNoSpace);
    EXPECT_EQ(map.AllocateAt(5, 5, false).result, ResultCode::kNoSpace);
    EXPECT_TRUE(map.Extents().empty());
    map.Reset();
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, 100, 0}}));
}

// The allocator as a plain list of extents in address order, walked linearly the way the
// choices are defined; the indexed map must agree with it step by step.
class ReferenceMap {
  public:
    // Starts as one free extent over the whole capacity, like a Reset map.
    explicit ReferenceMap(std::uint32_t capacity) : capacity_(capacity), free_(capacity) {
        extents_.push_back({0, capacity, 0});
    }

    // Defaults to a refusal, so every early return {} reports kNoSpace.
    struct Outcome {
        ResultCode result = ResultCode::kNoSpace;
        std::uint32_t start = 0;  // of the extent returned
        bool shared = false;
    };

    Outcome Allocate(std::uint32_t count) {
        // A request of 0, or one above the free total, is refused before any extent is looked at.
        if (count == 0 || count > free_) {
            return {};
        }
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < extents_.size(); ++i) {
            const Span& e = extents_[i];
            if (e.refs != 0 || e.count < count) {
                continue;
            }
            if (e.count == count) {
                chosen = i;
                break;
            }
            // The tail may become the choice only while nothing else is chosen. Since it is walked
            // last, an inner hole with any surplus keeps precedence over it.
            const bool last = i + 1 == extents_.size();
            // The strict comparison keeps the earlier extent on equal surplus, so ties go to the
            // lower address.
            if (!chosen || (!last && e.count - count < extents_[*chosen].count - count)) {
                chosen = i;
            }
        }
        if (!chosen) {
            return {};
        }
        // The request takes the lowest sectors of the chosen extent; the rest stays free behind
        // it.
        return Take(SplitFront(*chosen, count));
    }

    Outcome AllocateAt(std::uint32_t start, std::uint32_t count, bool exclusive) {
        if (count == 0 || count > free_) {
            return {};
        }
        for (std::size_t i = 0; i < extents_.size(); ++i) {
            const Span e = extents_[i];
            // Comparing the offset with the count avoids computing an end that could wrap near the
            // top of the range.
            if (e.refs == 0 && e.start <= start && start - e.start < e.count) {
                // The run must end inside this free extent, or the call is refused without looking
                // for sharing.
                if (std::uint64_t{start} + count > std::uint64_t{e.start} + e.count) {
                    return {};
                }
                std::size_t at = i;
                // The sectors in front of the start are split off first and stay free, so the
                // requested run begins exactly at start.
                if (start > e.start) {
                    SplitFront(i, start - e.start);
                    at = i + 1;
                }
                return Take(SplitFront(at, count));
            }
        }
        // Only when the start lies in no free extent is sharing tried, and exclusive calls refuse
        // here.
        if (exclusive) {
            return {};
        }
        for (Span& e : extents_) {
            if (e.refs != 0 && e.start <= start && start - e.start < e.count) {
                ++e.refs;
                // Returns the start of the shared extent, not the requested start.
                return {ResultCode::kSuccess, e.start, true};
            }
        }
        return {};
    }

    // Identifies the extent by its start, as the random test records it. A free or unknown start
    // fails, and a shared one only loses an owner.
    ResultCode Release(std::uint32_t start) {
        const auto it = std::find_if(extents_.begin(), extents_.end(),
                                     [&](const Span& e) { return e.start == start; });
        if (it == extents_.end() || it->refs == 0) {
            return ResultCode::kFailed;
        }
        if (it->refs > 1) {
            --it->refs;
            return ResultCode::kExtentStillShared;
        }
        it->refs = 0;
        free_ += it->count;
        auto first = it;
        // Walks back and forward over free neighbours, then folds the whole span into the first of
        // them and erases the rest.
        while (first != extents_.begin() && std::prev(first)->refs == 0) {
            --first;
        }
        auto last = it;
        while (std::next(last) != extents_.end() && std::next(last)->refs == 0) {
            ++last;
        }
        first->count = last->start + last->count - first->start;
        extents_.erase(std::next(first), std::next(last));
        return ResultCode::kSuccess;
    }

    const std::vector<Span>& Extents() const { return extents_; }
    std::uint32_t FreeSectors() const { return free_; }
    std::uint32_t UsedSectors() const { return capacity_ - free_; }

  private:
    // Splits the first count sectors of extent i into a new extent with the same refs, inserted
    // before it, and returns i, which now indexes that front piece. When count covers the whole
    // extent nothing is split.
    std::size_t SplitFront(std::size_t i, std::uint32_t count) {
        Span& e = extents_[i];
        if (count < e.count) {
            const Span front{e.start, count, e.refs};
            e.start += count;
            e.count -= count;
            extents_.insert(extents_.begin() + static_cast<std::ptrdiff_t>(i), front);
        }
        return i;
    }

    // Gives the extent its single owner and removes its sectors from the free count.
    Outcome Take(std::size_t i) {
        extents_[i].refs = 1;
        free_ -= extents_[i].count;
        return {ResultCode::kSuccess, extents_[i].start, false};
    }

    std::uint32_t capacity_;
    std::uint32_t free_;
    std::vector<Span> extents_;
};

struct RandomRun {
    std::uint32_t capacity;
    std::uint32_t seed;
};

void PrintTo(const RandomRun& run, std::ostream* out) {
    *out << "capacity " << run.capacity << ", seed " << run.seed;
}

class SectorMapAgreesWithReference : public testing::TestWithParam<RandomRun> {};

TEST_P(SectorMapAgreesWithReference, OverMixedOperations) {
    const auto [capacity, seed] = GetParam();
    std::mt19937 random(seed);
    // A uniform draw in [0, bound); every bound passed is at least 1.
    const auto below = [&](std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
    };
    // Mostly small requests, now and then a large one, so holes of many sizes appear.
    const auto size = [&] {
        // About 3 in 100 requests ask for 0 sectors to exercise refusals. Most ask for 1 to
        // min(12, capacity / 4), and the rest for up to capacity / 6. At capacity 24 that is 1 to
        // 6 or 1 to 4.
        const std::uint32_t roll = below(100);
        if (roll < 3) {
            return 0U;
        }
        if (roll < 85) {
            return 1 + below(std::max(1U, std::min(12U, capacity / 4)));
        }
        return 1 + below(std::max(1U, capacity / 6));
    };

    NeritISOMemMgr map(capacity);
    ReferenceMap reference(capacity);
    struct Held {
        const SectorExtent* extent;
        std::uint32_t start;
    };
    // One entry per owner: a shared allocation pushes the same extent again. The start is kept so
    // the reference can release by address.
    std::vector<Held> held;
    constexpr int kSteps = 3000;
    for (int step = 0; step < kSteps; ++step) {
        // Draws 0 to 3 allocate, 4 and 5 allocate at a place, and 6 to 9 release a held owner when
        // there is one.
        const std::uint32_t kind = below(10);
        std::ostringstream op;
        op << "step " << step << ": ";
        SectorAllocation got;
        ReferenceMap::Outcome want;
        if (kind < 4) {
            const std::uint32_t count = size();
            op << "Allocate " << count;
            got = map.Allocate(count);
            want = reference.Allocate(count);
        } else if (kind < 6) {
            // Aim at a held extent half of the time, so sharing and its refusals happen.
            std::uint32_t start = below(capacity + 2);
            if (!held.empty() && below(2) == 0) {
                const SectorExtent& target =
                    *held[below(static_cast<std::uint32_t>(held.size()))].extent;
                // Can land one past the target's end, and so on whatever extent follows it.
                start = target.start + below(target.count + 1);
            }
            const std::uint32_t count = size();
            const bool exclusive = below(3) == 0;
            op << "AllocateAt " << start << ", " << count << (exclusive ? ", exclusive" : "");
            got = map.AllocateAt(start, count, exclusive);
            want = reference.AllocateAt(start, count, exclusive);
        } else if (!held.empty()) {
            const std::size_t pick = below(static_cast<std::uint32_t>(held.size()));
            const Held owner = held[pick];
            // Swap-remove: order in held does not matter.
            held[pick] = held.back();
            held.pop_back();
            op << "Release " << owner.start;
            got.result = map.Release(owner.extent);
            want.result = reference.Release(owner.start);
        }
        SCOPED_TRACE(op.str());
        ASSERT_EQ(got.result, want.result);
        if (kind < 6) {
            if (got.result == ResultCode::kSuccess) {
                ASSERT_NE(got.extent, nullptr);
                ASSERT_EQ(got.extent->start, want.start);
                ASSERT_EQ(got.shared, want.shared);
                held.push_back({got.extent, got.extent->start});
            } else {
                ASSERT_EQ(got.extent, nullptr);
            }
        }
        // After every step the two maps must agree on every extent and both counts, and the real
        // map must keep its invariants.
        ASSERT_EQ(Runs(map), reference.Extents());
        ASSERT_EQ(map.FreeSectors(), reference.FreeSectors());
        ASSERT_EQ(map.UsedSectors(), reference.UsedSectors());
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(map));
    }
    // Giving every owner back leaves the map as Reset made it.
    for (const Held& owner : held) {
        map.Release(owner.extent);
    }
    EXPECT_EQ(Runs(map), (std::vector<Span>{{0, capacity, 0}}));
}

// The 24-sector maps fill quickly, so refusals and sharing are common; the largest capacity
// exercises starts near the top of the range.
INSTANTIATE_TEST_SUITE_P(Capacities, SectorMapAgreesWithReference,
                         testing::Values(RandomRun{24, 1}, RandomRun{24, 2}, RandomRun{300, 3},
                                         RandomRun{5000, 4}, RandomRun{kCapacity, 5}),
                         [](const testing::TestParamInfo<RandomRun>& param) {
                             return "Capacity" + std::to_string(param.param.capacity) + "Seed" +
                                    std::to_string(param.param.seed);
                         });

// A disposal thread gives back a directory's extents while the window thread allocates
// and releases its own; no sector may be lost or counted twice.
TEST(SectorMapTest, ReleasesFromAnotherThreadKeepTheCountsExact) {
    NeritISOMemMgr map(kCapacity);
    std::mt19937 random(11);
    std::vector<const SectorExtent*> disposed;
    // 4000 extents of 1 to 8 sectors, shuffled, are the disposal thread's work; the window thread
    // never touches them.
    for (int i = 0; i < 4000; ++i) {
        const auto taken = map.Allocate(1 + static_cast<std::uint32_t>(random() % 8));
        ASSERT_EQ(taken.result, ResultCode::kSuccess);
        disposed.push_back(taken.extent);
    }
    std::shuffle(disposed.begin(), disposed.end(), random);

    std::vector<ResultCode> disposalResults;
    // Both threads wait on the latch so their calls overlap from the first one.
    std::latch start(2);
    std::thread disposal([&] {
        start.arrive_and_wait();
        for (const SectorExtent* extent : disposed) {
            // Only the disposal thread writes this vector, and it is read after join.
            disposalResults.push_back(map.Release(extent));
        }
    });

    std::vector<const SectorExtent*> kept;
    std::mt19937 windowRandom(12);
    const auto below = [&](std::size_t bound) {
        return static_cast<std::uint32_t>(windowRandom() % bound);
    };
    bool windowOk = true;
    start.arrive_and_wait();
    // Stops at the first unexpected result, so a failure is not buried under later steps.
    for (int i = 0; i < 20000 && windowOk; ++i) {
        const std::uint32_t roll = below(10);
        if (roll < 5 || kept.empty()) {
            const auto taken = map.Allocate(1 + below(16));
            windowOk = taken.result == ResultCode::kSuccess;
            kept.push_back(taken.extent);
        } else if (roll < 7) {
            // A second owner of one of ours, given back at once.
            const SectorExtent* mine = kept[below(kept.size())];
            // Sharing one of our own extents must return that very extent, and releasing it at
            // once must leave our first ownership in place.
            const auto again = map.AllocateAt(mine->start, 1, false);
            windowOk = again.shared && again.extent == mine &&
                       map.Release(mine) == ResultCode::kExtentStillShared;
        } else {
            const std::size_t pick = below(kept.size());
            windowOk = map.Release(kept[pick]) == ResultCode::kSuccess;
            kept[pick] = kept.back();
            kept.pop_back();
        }
    }
    disposal.join();
    ASSERT_TRUE(windowOk);
    EXPECT_TRUE(std::all_of(disposalResults.begin(), disposalResults.end(),
                            [](ResultCode code) { return code == ResultCode::kSuccess; }));

    // Sorted by start to match the address order Runs reports.
    std::vector<Span> expectedUsed;
    std::uint32_t keptSectors = 0;
    for (const SectorExtent* extent : kept) {
        expectedUsed.push_back({extent->start, extent->count, 1});
        keptSectors += extent->count;
    }
    std::sort(expectedUsed.begin(), expectedUsed.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> used = Runs(map);
    // Free runs are dropped, since how they split and merge depends on the interleaving; the used
    // extents must be exactly the ones kept, each with one owner.
    std::erase_if(used, [](const Span& run) { return run.refs == 0; });
    EXPECT_EQ(used, expectedUsed);
    EXPECT_EQ(map.UsedSectors(), keptSectors);
    EXPECT_EQ(map.FreeSectors(), kCapacity - keptSectors);
    ExpectConsistent(map);
}

}  // namespace
}  // namespace nerit
