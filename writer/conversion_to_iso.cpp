#include "writer/conversion_to_iso.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/image_containers.h"
#include "core/iso9660.h"
#include "platform/plain_file.h"
#include "writer/convert_output.h"
#include "writer/convert_unit.h"

namespace nerit {

namespace {

// The container's logical length, which ends where its file's data ends.
std::uint64_t LogicalLength(NeritFile& container) {
    container.Seek(0, kSeekFromEnd);
    const std::uint64_t length = container.Tell();
    container.Seek(0, kSeekFromStart);
    return length;
}

// The sectors the volume says it has: the volume space size of the primary descriptor at
// sector 16; 0 when there is none there.
std::uint64_t VolumeSectors(NeritFile& container) {
    std::vector<std::uint8_t> descriptor(iso::kSectorSize);
    container.Seek(std::int64_t{iso::kFirstDescriptorSector} * iso::kSectorSize, kSeekFromStart);
    const bool read = container.Read(descriptor.data(), iso::kSectorSize) == iso::kSectorSize;
    container.Seek(0, kSeekFromStart);
    if (!read || descriptor[iso::kVdType] != iso::kVdTypePrimary) {
        return 0;
    }
    return ByteReader(descriptor).Read733(iso::kVdSpaceSize);
}

// Every logical sector of the open container into the output, unit by unit.
Outcome CopySectors(NeritFile& container, ConvertOutput& output, const Job& job) {
    const std::uint64_t length = LogicalLength(container);
    const std::uint64_t sectors = length / iso::kSectorSize + ((length & iso::kSectorMask) != 0);
    std::vector<std::uint8_t> buffer(std::size_t{kConvertUnitSectors} * iso::kSectorSize);
    return job.RunUnits(sectors, kConvertUnitSectors, [&](std::uint64_t done, std::uint64_t count) {
        const std::uint64_t start = done * iso::kSectorSize;
        const auto wanted = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(count * iso::kSectorSize, length - start));
        if (container.Read(buffer.data(), wanted) != wanted) {
            return ResultCode::kReadFailed;
        }
        const std::size_t whole = static_cast<std::size_t>(count) * iso::kSectorSize;
        std::memset(buffer.data() + wanted, 0, whole - wanted);
        return output.Append(std::span(buffer).first(whole));
    });
}

// Opens the source through the container (unrecognised: `unrecognised`), creates the
// destination and copies. A container that holds less than its volume says is cut short: a
// copy of it would pass for the whole, so no destination is made.
Outcome ConvertThrough(NeritFile& container, const std::string& source,
                       const std::string& destination, ResultCode unrecognised, const Job& job) {
    // Held open to tell whether the destination is the source.
    const FileHandle input = FileOpen(source, "rb");
    if (!input) {
        return ResultCode::kNotImageFile;
    }
    if (!container.Open(source, "rb")) {
        return unrecognised;
    }
    if (const std::uint64_t volume = VolumeSectors(container);
        LogicalLength(container) < volume * iso::kSectorSize) {
        return {ResultCode::kReadFailed, source + " holds less than the " + std::to_string(volume) +
                                             " sectors of its volume: the image is cut short"};
    }
    ConvertOutput output;
    if (!output.Create(destination, input->Descriptor())) {
        return ResultCode::kNotImageFile;
    }
    return output.Finish(CopySectors(container, output, job));
}

}  // namespace

Outcome ConvertBinToIso(const std::string& source, const std::string& destination, const Job& job) {
    return Guarded([&] {
        NeritBINFile container;
        return ConvertThrough(container, source, destination, ResultCode::kNoSourceVolume, job);
    });
}

Outcome ConvertAnyToIso(const std::string& source, const std::string& destination, const Job& job) {
    return Guarded([&] {
        const std::unique_ptr<NeritFile> container = NewContainerForName(source);
        return ConvertThrough(*container, source, destination, ResultCode::kNotImageFile, job);
    });
}

}  // namespace nerit
