// The sector map under a long mixed workload on a map of the largest image size. The
// per-operation time should stay nearly flat as the number of operations (and with it the
// number of extents) grows by factors of ten: a map that walked its lists would grow
// linearly here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "core/iso9660.h"
#include "core/nerit_iso_mem_mgr.h"

namespace nerit {
namespace {

enum class OpKind : std::uint8_t { kAllocate, kAllocateAt, kRelease };

struct Op {
    OpKind kind;
    std::uint32_t a;  // size, start, or which held extent to release
    std::uint32_t b;  // count for kAllocateAt
};

// Four in ten allocate 1 to 32 sectors, two in ten take a range at a random place (shared
// when it lies in use), four in ten release a random held extent. Holes appear everywhere,
// so the number of extents grows with the number of operations.
std::vector<Op> MakeWorkload(std::size_t count, std::uint32_t capacity) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::uint32_t> roll(0, 9);
    std::uniform_int_distribution<std::uint32_t> size(1, 32);
    std::uniform_int_distribution<std::uint32_t> where(0, capacity - 1);
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<Op> ops;
    ops.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t r = roll(random);
        if (r < 4) {
            ops.push_back({OpKind::kAllocate, size(random), 0});
        } else if (r < 6) {
            ops.push_back({OpKind::kAllocateAt, where(random), size(random)});
        } else {
            ops.push_back({OpKind::kRelease, any(random), 0});
        }
    }
    return ops;
}

void BM_SectorMapMixed(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<Op> ops = MakeWorkload(count, iso::kMaxImageSectors);
    std::size_t extentsAtEnd = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<NeritISOMemMgr> map(std::in_place, iso::kMaxImageSectors);
        std::vector<const SectorExtent*> held;
        held.reserve(count);
        state.ResumeTiming();
        for (const Op& op : ops) {
            switch (op.kind) {
                case OpKind::kAllocate: {
                    const SectorAllocation taken = map->Allocate(op.a);
                    if (taken.extent != nullptr) {
                        held.push_back(taken.extent);
                    }
                    break;
                }
                case OpKind::kAllocateAt: {
                    const SectorAllocation taken = map->AllocateAt(op.a, op.b, false);
                    if (taken.extent != nullptr) {
                        held.push_back(taken.extent);
                    }
                    break;
                }
                case OpKind::kRelease:
                    if (!held.empty()) {
                        const std::size_t pick = op.a % held.size();
                        benchmark::DoNotOptimize(map->Release(held[pick]));
                        held[pick] = held.back();
                        held.pop_back();
                    }
                    break;
            }
        }
        state.PauseTiming();
        extentsAtEnd = map->Extents().size();
        map.reset();
        state.ResumeTiming();
    }
    state.counters["extents"] = static_cast<double>(extentsAtEnd);
    // Seconds per operation (shown in ns by the console reporter).
    state.counters["per_op"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SectorMapMixed)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace nerit

BENCHMARK_MAIN();
