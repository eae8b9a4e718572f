/*
 * Converts a plain 2048-byte-sector ISO image into a raw BIN file and writes a cue sheet beside
 * it. Convert first rejects sources and destinations that would make the cue sheet impossible,
 * then ConvertSectors encodes the source batch by batch through RawSectorEncoder inside the job's
 * progress units. The cue sheet is written only once every sector has been converted.
 */
#include "writer/iso_to_bin.h"

#include <array>
#include <span>

#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "platform/plain_file.h"
#include "writer/convert_output.h"
#include "writer/convert_unit.h"
#include "writer/cue_sheet.h"
#include "writer/raw_sector_encoder.h"

namespace nerit {

namespace {

// The sector right after the system area must carry the primary descriptor type and the standard
// identifier. A source too short to hold that sector fails here.
bool HasPrimaryDescriptor(PlainFile& source) {
    std::array<std::uint8_t, iso::kSectorSize> sector{};
    if (ReadAt(source, iso::kSystemAreaBytes, sector.data(), sector.size()) != sector.size()) {
        return false;
    }
    const ByteReader reader(sector);
    return reader.Read711(iso::kVdType) == iso::kVdTypePrimary &&
           reader.Matches(iso::kVdStandardId, iso::kStandardId);
}

// Sectors encoded and written at a time: a batch and its raw sectors stay in the processor's
// own cache while the kernel copies them in and out.
constexpr std::uint32_t kBatchSectors = 128;
// Each unit is a whole number of batches, so no batch is split between two calls of the unit
// callback.
static_assert(kConvertUnitSectors % kBatchSectors == 0);

// Every sector of the source into the output, unit by unit, until done or cancelled.
Outcome ConvertSectors(PlainFile& source, std::uint64_t sectors, ConvertOutput& output,
                       const Job& job) {
    RawSectorEncoder encoder(source, sectors, kBatchSectors);
    return job.RunUnits(sectors, kConvertUnitSectors, [&](std::uint64_t done, std::uint64_t count) {
        // The batches covering sectors done to done+count are taken in order; for example, done
        // 256 and count 256 take batches 2 and 3.
        for (std::uint64_t batch = done / kBatchSectors; batch * kBatchSectors < done + count;
             ++batch) {
            const std::span<const std::uint8_t> raw = encoder.Take(batch);
            // An empty span means the encoder could not read a full batch from the source.
            if (raw.empty()) {
                return ResultCode::kImageTooSmall;
            }
            if (const ResultCode written = output.Append(raw); !Succeeded(written)) {
                return written;
            }
        }
        return ResultCode::kSuccess;
    });
}

ResultCode WriteCueSheet(const std::string& binPath, int source) {
    ConvertOutput cue;
    if (!cue.Create(CueSheetPath(binPath), source)) {
        return ResultCode::kNotImageFile;
    }
    const std::string text = CueSheetText(binPath);
    const ResultCode written =
        cue.Append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const ResultCode closed = cue.Close();
    // A write failure is reported ahead of the result of closing the file.
    return Succeeded(written) ? closed : written;
}

Outcome Convert(const std::string& source, const std::string& destination, const Job& job) {
    const FileHandle input = FileOpen(source, "rb");
    if (!input) {
        return ResultCode::kNotImageFile;
    }
    const std::uint64_t length = input->Length();
    // A length that is not a whole number of sectors, or that ends within the system area, is
    // refused before any output is created.
    if ((length & iso::kSectorMask) != 0 || length <= iso::kSystemAreaBytes ||
        !HasPrimaryDescriptor(*input)) {
        return ResultCode::kImageTooSmall;
    }
    // Everything that would keep the cue sheet from being written is refused before the work.
    const std::string cuePath = CueSheetPath(destination);
    // Cue sheet names that would clash are refused before the destination is created, so the
    // conversion is never done only to fail at its last step.
    if (!CueSheetCanName(destination) || cuePath == destination ||
        IsSameFile(cuePath, input->Descriptor())) {
        return ResultCode::kNotImageFile;
    }
    ConvertOutput output;
    // The destination is compared with the cue path again once it exists, through its descriptor,
    // to catch two names for the same file.
    if (!output.Create(destination, input->Descriptor()) ||
        IsSameFile(cuePath, output.Descriptor())) {
        return ResultCode::kNotImageFile;
    }
    const Outcome converted =
        output.Finish(ConvertSectors(*input, length / iso::kSectorSize, output, job));
    if (!converted.Ok()) {
        return converted;
    }
    return WriteCueSheet(destination, input->Descriptor());
}

}  // namespace

// Guarded turns an exception thrown during the conversion into a failed outcome.
Outcome ConvertIsoToBin(const std::string& source, const std::string& destination, const Job& job) {
    return Guarded([&] { return Convert(source, destination, job); });
}

}  // namespace nerit
