// Wraps an image's logical sectors into raw Mode 1 sectors on worker threads, batches ahead of
// the one writing them out, and hands the batches out in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/plain_file.h"

namespace nerit {

class RawSectorEncoder {
  public:
    // `sectors` logical sectors of source from its first, in batches of `batchSectors`.
    RawSectorEncoder(PlainFile& source, std::uint64_t sectors, std::uint32_t batchSectors);
    // Stops the workers after the batches in hand.
    ~RawSectorEncoder();
    RawSectorEncoder(const RawSectorEncoder&) = delete;
    RawSectorEncoder& operator=(const RawSectorEncoder&) = delete;

    // The raw sectors of batch `index`, waiting until they are ready; valid until the next
    // call, which must ask for the next batch. Empty when the source came up short.
    std::span<const std::uint8_t> Take(std::uint64_t index);

  private:
    struct Slot {
        std::unique_ptr<std::uint8_t[]> raw;
        std::uint64_t batch = 0;
        bool ready = false;
        bool complete = false;
    };

    void Work();
    void Stop();
    // Reads and encodes the batch into its slot; false when the source came up short.
    bool Encode(std::uint64_t batch, Slot& slot) const;
    std::uint32_t SectorsOf(std::uint64_t batch) const;

    PlainFile& source_;
    const std::uint64_t sectors_;
    const std::uint32_t batchSectors_;
    const std::uint64_t batches_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable slotFreed_;
    std::condition_variable batchReady_;
    std::uint64_t nextBatch_ = 0;  // the next batch a worker takes up
    std::uint64_t released_ = 0;   // batches the writer is done with; their slots are free
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace nerit
