// The volume descriptors a save writes (ECMA-119 8, El Torito 2.0): the primary and Joliet
// descriptors with their fixed values, the fields that depend on the layout, the boot record
// and the set terminator.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "writer/directory_record_builder.h"

namespace nerit {

struct DescriptorLayout {
    std::uint32_t volumeSpaceSize = 0;
    std::uint32_t pathTableBytes = 0;
    std::uint32_t pathTableL = 0;  // sectors of the type L and type M tables
    std::uint32_t pathTableM = 0;
    RecordBytes rootRecord;
};

// The 14 digits "%d%02d%02d%02d%02d%02d" of a UTC time, for the creation and modification
// fields.
std::string DescriptorTimeText(std::int64_t utcSeconds);

void FillPrimaryDescriptor(std::span<std::uint8_t> sector, const std::string& volumeName,
                           const std::string& timeText);
void FillJolietDescriptor(std::span<std::uint8_t> sector, const std::string& volumeName,
                          const std::string& timeText);
void FillLayoutFields(std::span<std::uint8_t> sector, const DescriptorLayout& layout);
void FillBootRecord(std::span<std::uint8_t> sector, std::uint32_t catalogSector);
void FillTerminator(std::span<std::uint8_t> sector);

}  // namespace nerit
