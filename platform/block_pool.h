// Small blocks of fixed sizes carved from large chunks whose pages are mapped at once. The
// nodes and sector extents of a large image are many and small: from the general heap each
// costs an allocation header, and each fresh page a fault on first touch. Thread-safe; the
// chunks stay with the process. Under a sanitizer every block is an ordinary allocation, so
// the sanitizer keeps seeing each one's lifetime.
#pragma once

#include <array>
#include <cstddef>
#include <memory_resource>
#include <mutex>

namespace nerit {

class BlockPool : public std::pmr::memory_resource {
  public:
    static BlockPool& Shared();
    // Bytes of the blocks handed out and not given back (by their size class).
    std::size_t BytesInUse();

  private:
    static constexpr std::size_t kGranule = 8;
    static constexpr std::size_t kLargestBlock = 512;
    static constexpr std::size_t kChunkBytes = std::size_t{4} << 20U;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void* Carve(std::size_t blockBytes);
    static void* MapChunk();

    std::mutex lock_;
    std::array<void*, kLargestBlock / kGranule + 1> freeBlocks_{};  // by size in granules
    char* chunkNext_ = nullptr;
    char* chunkEnd_ = nullptr;
    std::size_t bytesInUse_ = 0;
};

}  // namespace nerit
