/*
 * Turns a plain image's logical sectors into raw Mode 1 sectors, batch by batch, on a pool of
 * worker threads. The workers share a ring of slots and a counter of the next batch to take up.
 * Take hands out batches strictly in order and frees the earlier slots as it goes. A worker may
 * run at most one ring's length ahead of the batch last asked for.
 */
#include "writer/raw_sector_encoder.h"

#include <algorithm>
#include <memory>

#include "core/cd_sector_layout.h"
#include "core/iso9660.h"
#include "core/mode1_sector.h"

namespace nerit {

namespace {

// The parities cost far more than reading and writing, so every processor encodes.
std::size_t WorkerCount() {
    // hardware_concurrency may report 0, which the clamp raises to one worker.
    constexpr unsigned kMostWorkers = 8;
    return std::clamp(std::thread::hardware_concurrency(), 1U, kMostWorkers);
}

}  // namespace

RawSectorEncoder::RawSectorEncoder(PlainFile& source, std::uint64_t sectors,
                                   std::uint32_t batchSectors)
    : source_(source),
      sectors_(sectors),
      batchSectors_(batchSectors),
      batches_((sectors + batchSectors - 1) / batchSectors) {
    const std::size_t workers = WorkerCount();
    // One batch per worker in hand, one being written and one ready behind it.
    slots_.resize(workers + 2);
    for (Slot& slot : slots_) {
        slot.raw = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{batchSectors} *
                                                                  iso::kRawSectorSize);
    }
    workers_.reserve(workers);
    try {
        for (std::size_t i = 0; i < workers; ++i) {
            // Threads that fail to start leave the started ones waiting on slotFreed_. Stop wakes
            // them to return, so the rethrow does not hang in joining.
            workers_.emplace_back([this] { Work(); });
        }
    } catch (...) {
        Stop();
        throw;
    }
}

RawSectorEncoder::~RawSectorEncoder() {
    Stop();
}

void RawSectorEncoder::Stop() {
    {
        const std::scoped_lock lock(mutex_);
        // The flag is set under the mutex so that a worker between its predicate check and its
        // wait cannot miss the notify.
        stopping_ = true;
    }
    slotFreed_.notify_all();
    // Clearing joins each jthread; a worker inside Encode finishes its batch first.
    workers_.clear();
}

std::span<const std::uint8_t> RawSectorEncoder::Take(std::uint64_t index) {
    Slot& slot = slots_[index % slots_.size()];
    {
        std::unique_lock lock(mutex_);
        // Asking for batch `index` frees every earlier slot, including the one behind the span
        // from the previous call.
        released_ = index;
        slotFreed_.notify_all();
        // The batch check matters: the slot may still hold the ready batch one ring earlier.
        batchReady_.wait(lock, [&] { return slot.ready && slot.batch == index; });
    }
    if (!slot.complete) {
        return {};
    }
    return {slot.raw.get(), std::size_t{SectorsOf(index)} * iso::kRawSectorSize};
}

void RawSectorEncoder::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        slotFreed_.wait(lock, [this] {
            // A batch below released_ + slots_.size() never lands on the slot of the batch being
            // taken.
            return stopping_ || nextBatch_ == batches_ || nextBatch_ < released_ + slots_.size();
        });
        if (stopping_ || nextBatch_ == batches_) {
            return;
        }
        const std::uint64_t batch = nextBatch_++;
        Slot& slot = slots_[batch % slots_.size()];
        // The slot is marked not ready before the unlock, so Take cannot mistake its old contents
        // for the new batch.
        slot.ready = false;
        lock.unlock();
        const bool complete = Encode(batch, slot);
        lock.lock();
        slot.batch = batch;
        slot.complete = complete;
        slot.ready = true;
        batchReady_.notify_all();
    }
}

bool RawSectorEncoder::Encode(std::uint64_t batch, Slot& slot) const {
    const std::uint32_t count = SectorsOf(batch);
    const std::uint64_t first = batch * batchSectors_;
    const std::size_t length = std::size_t{count} * iso::kSectorSize;
    // Each logical sector is read into the user-data place of its raw sector, strided by the raw
    // size. A short read marks the whole batch incomplete.
    if (ReadSpread(source_.Descriptor(), first * iso::kSectorSize,
                   slot.raw.get() + cd::kUserDataOffset, iso::kSectorSize, iso::kRawSectorSize,
                   count) != length) {
        return false;
    }
    CdAddress address = CdAddress::OfSector(first);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::span<std::uint8_t, iso::kRawSectorSize> sector(
            slot.raw.get() + std::size_t{i} * iso::kRawSectorSize, iso::kRawSectorSize);
        EncodeMode1Sector(sector, address);
        address.Advance();
    }
    return true;
}

std::uint32_t RawSectorEncoder::SectorsOf(std::uint64_t batch) const {
    // Only the last batch is shorter: with 10 sectors in batches of 4, batch 2 holds min(4, 10 -
    // 8) = 2.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(batchSectors_, sectors_ - batch * batchSectors_));
}

}  // namespace nerit
