#include "writer/iso_to_bin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "core/byte_reader.h"
#include "core/cd_sector_layout.h"
#include "core/mode1_sector.h"
#include "platform/plain_file.h"
#include "writer/convert_output.h"
#include "writer/cue_sheet.h"

namespace nerit {

namespace {

bool HasPrimaryDescriptor(PlainFile& source) {
    std::array<std::uint8_t, iso::kSectorSize> sector{};
    if (ReadAt(source, iso::kSystemAreaBytes, sector.data(), sector.size()) != sector.size()) {
        return false;
    }
    const ByteReader reader(sector);
    return reader.Read711(iso::kVdType) == iso::kVdTypePrimary &&
           reader.Matches(iso::kVdStandardId, iso::kStandardId);
}

// The sectors of one unit: logical sectors read in one piece, raw sectors written in one.
class RawSectorBatch {
  public:
    RawSectorBatch()
        : logical_(std::size_t{kConvertUnitSectors} * iso::kSectorSize),
          raw_(std::size_t{kConvertUnitSectors} * iso::kRawSectorSize) {}

    // count sectors from the source's sector first; false when the source comes up short.
    bool Read(PlainFile& source, std::uint64_t first, std::uint32_t count) {
        const std::size_t length = std::size_t{count} * iso::kSectorSize;
        return ReadAt(source, first * iso::kSectorSize, logical_.data(), length) == length;
    }

    // Wraps the sectors read, numbering them on from address. The parities cost far more
    // than the copying, so the second half is encoded on a thread of its own meanwhile.
    void Encode(std::uint32_t count, CdAddress& address) {
        const std::uint32_t half = count / 2;
        const CdAddress first = address;
        for (std::uint32_t i = 0; i < half; ++i) {
            address.Advance();
        }
        {
            const std::jthread helper(
                [this, half, count, &address] { EncodeRange(half, count, address); });
            CdAddress firstHalf = first;
            EncodeRange(0, half, firstHalf);
        }
    }

    std::span<const std::uint8_t> Raw(std::uint32_t count) const {
        return std::span(raw_).first(std::size_t{count} * iso::kRawSectorSize);
    }

  private:
    // Sectors [from, to) of the batch, numbered on from address, which moves past them.
    void EncodeRange(std::uint32_t from, std::uint32_t to, CdAddress& address) {
        for (std::uint32_t i = from; i < to; ++i) {
            const std::span<std::uint8_t, iso::kRawSectorSize> sector(
                raw_.data() + std::size_t{i} * iso::kRawSectorSize, iso::kRawSectorSize);
            std::memcpy(sector.data() + cd::kUserDataOffset,
                        logical_.data() + std::size_t{i} * iso::kSectorSize, iso::kSectorSize);
            EncodeMode1Sector(sector, address);
            address.Advance();
        }
    }

    std::vector<std::uint8_t> logical_;
    std::vector<std::uint8_t> raw_;
};

// Every sector of the source into the output, unit by unit, until done or cancelled.
ConvertOutcome ConvertSectors(PlainFile& source, std::uint64_t sectors, ConvertOutput& output,
                              ConvertJob& job) {
    RawSectorBatch batch;
    CdAddress address;
    return job.RunUnits(sectors, kConvertUnitSectors, [&](std::uint64_t done, std::uint64_t units) {
        const auto count = static_cast<std::uint32_t>(units);
        if (!batch.Read(source, done, count)) {
            return ResultCode::kImageTooSmall;
        }
        batch.Encode(count, address);
        return output.Append(batch.Raw(count));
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
    return Succeeded(written) ? closed : written;
}

ConvertOutcome Convert(const std::string& source, const std::string& destination, ConvertJob& job) {
    const FileHandle input = FileOpen(source, "rb");
    if (!input) {
        return ConvertOutcome::Failed(ResultCode::kNotImageFile);
    }
    const std::uint64_t length = input->Length();
    if ((length & iso::kSectorMask) != 0 || length <= iso::kSystemAreaBytes ||
        !HasPrimaryDescriptor(*input)) {
        return ConvertOutcome::Failed(ResultCode::kImageTooSmall);
    }
    // Everything that would keep the cue sheet from being written is refused before the work.
    const std::string cuePath = CueSheetPath(destination);
    if (!CueSheetCanName(destination) || cuePath == destination ||
        IsSameFile(cuePath, input->Descriptor())) {
        return ConvertOutcome::Failed(ResultCode::kNotImageFile);
    }
    ConvertOutput output;
    if (!output.Create(destination, input->Descriptor()) ||
        IsSameFile(cuePath, output.Descriptor())) {
        return ConvertOutcome::Failed(ResultCode::kNotImageFile);
    }
    const ConvertOutcome converted =
        output.Finish(ConvertSectors(*input, length / iso::kSectorSize, output, job));
    if (converted != ConvertOutcome::Completed()) {
        return converted;
    }
    const ResultCode cue = WriteCueSheet(destination, input->Descriptor());
    return Succeeded(cue) ? ConvertOutcome::Completed() : ConvertOutcome::Failed(cue);
}

}  // namespace

ConvertOutcome ConvertIsoToBin(const std::string& source, const std::string& destination,
                               ConvertJob& job) {
    return GuardedConversion([&] { return Convert(source, destination, job); });
}

}  // namespace nerit
