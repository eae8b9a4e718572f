#include "platform/block_pool.h"

#include <sys/mman.h>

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
    const std::size_t granules = (bytes + kGranule - 1) / kGranule;
    const std::lock_guard guard(lock_);
    bytesInUse_ += granules * kGranule;
    if (void* block = freeBlocks_[granules]; block != nullptr) {
        freeBlocks_[granules] = *static_cast<void**>(block);
        return block;
    }
    return Carve(granules * kGranule);
}

void* BlockPool::Carve(std::size_t blockBytes) {
    if (chunkNext_ == nullptr || static_cast<std::size_t>(chunkEnd_ - chunkNext_) < blockBytes) {
        void* chunk = ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (chunk == MAP_FAILED) {
            throw std::bad_alloc();
        }
        chunkNext_ = static_cast<char*>(chunk);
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
