/*
 * Reads a whole floppy disk into an image file. ReadFloppy opens the drive, checks that its size
 * is a boot floppy size and only then creates the output. CopyDisk then moves track-sized reads
 * through the job into ConvertOutput, and Finish settles the output with that outcome.
 * ReadFloppyNt runs it all under Guarded.
 */
#include "writer/floppy_reader.h"

#include <algorithm>
#include <vector>

#include "core/floppy_media.h"
#include "platform/plain_file.h"
#include "writer/convert_output.h"
#include "writer/floppy_device.h"

namespace nerit {

namespace {

// Sectors read at once: a track of a 1.44 MB disk.
constexpr std::uint32_t kSectorsPerRead = 18;

Outcome CopyDisk(const FloppyDevice& device, ConvertOutput& output, const Job& job) {
    std::vector<std::uint8_t> buffer(std::size_t{kSectorsPerRead} * kFloppySectorSize);
    return job.RunUnits(
        device.Size(), buffer.size(), [&](std::uint64_t offset, std::uint64_t count) {
            const auto length = static_cast<std::size_t>(count);
            // A short read counts as failure too, so a disk that ends early gives kReadFailed
            // rather than a shorter image.
            if (ReadAt(device.Descriptor(), offset, buffer.data(), length) != length) {
                return ResultCode::kReadFailed;
            }
            return output.Append(std::span(buffer).first(length));
        });
}

Outcome ReadFloppy(const std::string& devicePath, const std::string& outputPath, const Job& job) {
    FloppyDevice device;
    if (const ResultCode opened = device.Open(devicePath); !Succeeded(opened)) {
        return opened;
    }
    // Checked before Create, so an unknown disk size leaves no output file behind.
    if (!IsBootFloppySize(device.Size())) {
        return ResultCode::kUnknownFloppyMedia;
    }
    ConvertOutput output;
    if (!output.Create(outputPath, device.Descriptor())) {
        return ResultCode::kCannotCreateFloppyImage;
    }
    // Finish receives the copy's outcome, whether success, cancel or failure.
    return output.Finish(CopyDisk(device, output, job));
}

}  // namespace

Outcome ReadFloppyNt(const std::string& devicePath, const std::string& output, const Job& job) {
    return Guarded([&] { return ReadFloppy(devicePath, output, job); });
}

}  // namespace nerit
