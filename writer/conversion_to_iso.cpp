#include "writer/conversion_to_iso.h"

#include <algorithm>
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

// The sectors the volume says it has: the volume space size of the primary descriptor at
// sector 16; 0 when there is none there.
std::uint64_t VolumeSectors(SectorSource& source) {
    std::vector<std::uint8_t> descriptor(iso::kSectorSize);
    if (!Succeeded(source.ReadSectors(iso::kFirstDescriptorSector, descriptor)) ||
        descriptor[iso::kVdType] != iso::kVdTypePrimary) {
        return 0;
    }
    return ByteReader(descriptor).Read733(iso::kVdSpaceSize);
}

// Every logical sector of the source into the output, unit by unit; a last partial sector
// ends in zeros.
Outcome CopySectors(SectorSource& source, ConvertOutput& output, const Job& job) {
    const std::uint64_t length = source.LogicalSize();
    const std::uint64_t sectors = length / iso::kSectorSize + ((length & iso::kSectorMask) != 0);
    std::vector<std::uint8_t> buffer(std::size_t{kConvertUnitSectors} * iso::kSectorSize);
    return job.RunUnits(sectors, kConvertUnitSectors, [&](std::uint64_t done, std::uint64_t count) {
        const std::span<std::uint8_t> unit =
            std::span(buffer).first(static_cast<std::size_t>(count) * iso::kSectorSize);
        if (const ResultCode read = source.ReadSectors(static_cast<std::uint32_t>(done), unit);
            !Succeeded(read)) {
            return read;
        }
        return output.Append(unit);
    });
}

// Creates the destination (never the file open at sourceDescriptor) and copies.
Outcome CopyInto(SectorSource& source, int sourceDescriptor, const std::string& destination,
                 const Job& job) {
    ConvertOutput output;
    if (!output.Create(destination, sourceDescriptor)) {
        return ResultCode::kNotImageFile;
    }
    return output.Finish(CopySectors(source, output, job));
}

// Opens the source through the container (unrecognised: `unrecognised`), creates the
// destination and copies. A container that holds less than its volume says is cut short: a
// copy of it would pass for the whole, so no destination is made.
Outcome ConvertThrough(SectorMappedFile& container, const std::string& source,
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
        container.LogicalSize() < volume * iso::kSectorSize) {
        return {ResultCode::kReadFailed, source + " holds less than the " + std::to_string(volume) +
                                             " sectors of its volume: the image is cut short"};
    }
    return CopyInto(container, input->Descriptor(), destination, job);
}

}  // namespace

Outcome ConvertSourceToIso(SectorSource& source, int sourceDescriptor,
                           const std::string& destination, const Job& job) {
    return Guarded([&] { return CopyInto(source, sourceDescriptor, destination, job); });
}

Outcome ConvertBinToIso(const std::string& source, const std::string& destination, const Job& job) {
    return Guarded([&] {
        NeritBINFile container;
        return ConvertThrough(container, source, destination, ResultCode::kNoSourceVolume, job);
    });
}

Outcome ConvertAnyToIso(const std::string& source, const std::string& destination, const Job& job) {
    return Guarded([&] {
        const std::unique_ptr<SectorMappedFile> container = NewContainerForName(source);
        return ConvertThrough(*container, source, destination, ResultCode::kNotImageFile, job);
    });
}

}  // namespace nerit
