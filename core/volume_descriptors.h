// Finds the volume descriptors of an image (ECMA-119 8.1): the sectors from 16 on that hold
// a primary, supplementary, boot record or terminator descriptor.
#pragma once

#include <cstdint>
#include <span>

#include "core/result_code.h"

namespace nerit {

class SectorSource;

struct VolumeDescriptorSet {
    // Sector numbers; 0 when absent. A later descriptor of a type replaces an earlier one.
    std::uint32_t primaryIndex = 0;
    std::uint32_t bootRecordIndex = 0;
    std::uint32_t supplementaryIndex = 0;
    std::uint32_t terminatorIndex = 0;
};

// Scans from sector 16 while sectors lie below logicalSize, up to the terminator or the first
// sector without "CD001". kReadFailed on a short read, kNoTerminator, kNoPrimaryVolume.
ResultCode ScanVolumeDescriptors(SectorSource& source, std::uint64_t logicalSize,
                                 VolumeDescriptorSet& found);
// Whether sector is a volume descriptor ("CD001") of the type.
bool IsVolumeDescriptor(std::span<const std::uint8_t> sector, std::uint8_t type);
// A supplementary descriptor is Joliet when its escape sequences begin with a Joliet one.
bool IsJolietDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace nerit
