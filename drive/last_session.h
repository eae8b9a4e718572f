// Where the last session of a disc begins, from READ TOC format 1: its volume descriptors
// stand at its start plus 16 and describe the whole disc, earlier sessions' files included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/iso9660.h"
#include "drive/cdc_drive.h"

namespace nerit::drive {

// The most volume descriptors of the last session read in place of the first session's, the
// terminator included.
inline constexpr std::uint32_t kMaxSessionDescriptors = 16;

struct LastSession {
    // Where its volume descriptors begin, and its first track (1-based).
    std::uint32_t descriptorLba = iso::kFirstDescriptorSector;
    std::uint32_t firstTrack = 1;

    // A disc whose last session is not its first.
    bool StartsLater() const {
        return descriptorLba != iso::kFirstDescriptorSector && firstTrack > 1;
    }
    std::uint32_t Start() const { return descriptorLba - iso::kFirstDescriptorSector; }
};

// The first session when the drive does not answer or answers a track the table of trackCount
// tracks does not hold.
LastSession FindLastSession(CDC_HANDLE1& drive, std::size_t trackCount);

}  // namespace nerit::drive
