/*
 * Serves allocations of up to kLargestBlock bytes, aligned to at most kGranule, from size classes
 * in steps of one granule, each with an intrusive free list. Fresh blocks are carved from chunks
 * mapped on huge-page boundaries. Larger or more aligned requests, and all of them under a
 * sanitizer, go to the aligned global operator new. One mutex guards the free lists, the carving
 * cursor and the byte count.
 */
#include "platform/block_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace nerit {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainAllocation = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kPlainAllocation = true;
#else
constexpr bool kPlainAllocation = false;
#endif
#else
constexpr bool kPlainAllocation = false;
#endif

}  // namespace

BlockPool& BlockPool::Shared() {
    // Never destroyed: blocks may still be given back while static objects are torn down.
    static BlockPool* const pool = new BlockPool;
    return *pool;
}

void* BlockPool::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (kPlainAllocation || bytes > kLargestBlock || alignment > kGranule) {
        return ::operator new (bytes, std::align_val_t{alignment});
    }
    // Rounded up to whole granules: 20 bytes take 3 granules, a 24-byte block from freeBlocks_[3].
    const std::size_t granules = (bytes + kGranule - 1) / kGranule;
    const std::lock_guard guard(lock_);
    bytesInUse_ += granules * kGranule;
    if (void* block = freeBlocks_[granules]; block != nullptr) {
        // A free block's first word holds the next free block of its class, so popping reads that
        // pointer back into the list head.
        freeBlocks_[granules] = *static_cast<void**>(block);
        return block;
    }
    return Carve(granules * kGranule);
}

// A chunk on huge-page boundaries, so the kernel can back it with huge pages: one fault
// each instead of one per 4 KiB page, which virtual machines make dear. Its pages are mapped
// at once all the same.
void* BlockPool::MapChunk() {
    constexpr std::size_t kHugePageBytes = std::size_t{2} << 20U;
    void* mapped = ::mmap(nullptr, kChunkBytes + kHugePageBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // The mapping is 2 MiB longer than the chunk so that a 2 MiB-aligned chunk always fits; the
    // slack before and after it is unmapped. E.g. a mapping 1 MiB past a boundary loses 1 MiB at
    // each end, and an aligned one loses its last 2 MiB.
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    if (const std::uintptr_t tail = start + kHugePageBytes - aligned; tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + kChunkBytes), tail);
    }
    auto* chunk = reinterpret_cast<void*>(aligned);
    ::madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
    ::madvise(chunk, kChunkBytes, MADV_POPULATE_WRITE);
    return chunk;
}

void* BlockPool::Carve(std::size_t blockBytes) {
    // When the rest of the current chunk is too small for the block, that rest is left unused and
    // a new chunk is mapped.
    if (chunkNext_ == nullptr || static_cast<std::size_t>(chunkEnd_ - chunkNext_) < blockBytes) {
        chunkNext_ = static_cast<char*>(MapChunk());
        chunkEnd_ = chunkNext_ + kChunkBytes;
    }
    void* block = chunkNext_;
    chunkNext_ += blockBytes;
    return block;
}

std::size_t BlockPool::BytesInUse() {
    const std::lock_guard guard(lock_);
    return bytesInUse_;
}

void BlockPool::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
    if (kPlainAllocation || bytes > kLargestBlock || alignment > kGranule) {
        ::operator delete (block, std::align_val_t{alignment});
        return;
    }
    const std::size_t granules = (bytes + kGranule - 1) / kGranule;
    const std::lock_guard guard(lock_);
    bytesInUse_ -= granules * kGranule;
    *static_cast<void**>(block) = freeBlocks_[granules];
    freeBlocks_[granules] = block;
}

}  // namespace nerit
