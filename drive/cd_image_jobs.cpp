/*
 * Reads a CD into an image file, and copies a disc's El Torito boot image into a file.
 * MakeImageThread takes the sector count from the last session's primary descriptor and passes it
 * to an ImageCopy, which walks the track table chunk by chunk. Data tracks are read, while other
 * tracks and failed reads become zeros. For a disc whose last session starts later, that session's
 * descriptor set is also written at sector 16 of the output. ExportBootThread follows the boot
 * record at sector 17 to the catalog and copies the default entry's sectors one at a time.
 */
#include "drive/cd_image_jobs.h"

#include <array>
#include <vector>

#include "core/boot_catalog.h"
#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "core/volume_descriptors.h"
#include "drive/cd_image_output.h"
#include "drive/last_session.h"
#include "drive/mmc_commands.h"

namespace nerit::drive {

namespace {

constexpr std::uint32_t kChunkSectors = 10;
// Room for ten raw sectors, though only their user data arrives.
constexpr std::size_t kTransferBytes = kChunkSectors * iso::kRawSectorSize;
// Passed to SetCdSpeed as both the read and the write speed.
constexpr std::uint16_t kFastestSpeed = 0xFFFF;

using RawSector = std::array<std::uint8_t, iso::kRawSectorSize>;

CdImageResult Failure(CdImageCode code, std::string cause = {}) {
    // The third field is the cancel flag, which is false for every failure.
    return {code, std::move(cause), false};
}

bool MediumPresent(CDC_HANDLE1& drive) {
    bool present = false;
    return TestUnitReady(drive, present) && present;
}

bool ReadTracks(CDC_HANDLE1& drive, std::vector<CDC_TOC_DESC>& tracks) {
    std::uint8_t first = 1;
    std::uint8_t last = 0;
    // An empty table counts as a failure, so callers can index the first track.
    return ReadTrackTable(drive, first, last, tracks) && !tracks.empty();
}

bool ReadOneSector(CDC_HANDLE1& drive, std::uint32_t lba, RawSector& sector) {
    // The whole raw buffer is passed in, but callers use only its first sector's worth of bytes.
    return ReadCdSectors(drive, lba, 1, sector);
}

// Copies the sectors [0, sectors) track by track: data tracks from the drive (zeros where a
// read fails), other tracks as zeros, and the last session's descriptor set over sector 16 on.
class ImageCopy {
  public:
    ImageCopy(CDC_HANDLE1& drive, const std::vector<CDC_TOC_DESC>& tracks, LastSession session,
              std::uint32_t sectors, CdImageOutput& output)
        : drive_(drive), tracks_(tracks), session_(session), sectors_(sectors), output_(output) {}

    // False when the output could not be written; cancelled says whether the job stopped it.
    bool Run(const Job& job, bool& cancelled);

  private:
    std::uint32_t TrackEnd() const {
        // track_ is 1-based, so tracks_[track_] is the next track and its start is where the
        // current one ends. Past the last track, the end is the image's size. With tracks at 0 and
        // 1000 and 1500 sectors, track 1 ends at 1000 and track 2 at 1500.
        return track_ < tracks_.size() ? tracks_[track_].startLba : sectors_;
    }
    // True when the next sector lies past the current track, which then moves on.
    bool NextTrackReached();
    bool CopyChunk(std::uint32_t count);
    bool WriteSector(std::uint32_t lba, std::span<const std::uint8_t> sector);

    CDC_HANDLE1& drive_;
    const std::vector<CDC_TOC_DESC>& tracks_;
    LastSession session_;
    std::uint32_t sectors_;
    CdImageOutput& output_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kTransferBytes);
    std::uint32_t next_ = 0;
    // The current track, 1-based, and where it ends.
    std::size_t track_ = 1;
    std::uint32_t trackEnd_ = 0;
    bool copyingDescriptors_ = false;
    std::uint32_t descriptorsCopied_ = 0;
};

bool ImageCopy::Run(const Job& job, bool& cancelled) {
    trackEnd_ = TrackEnd();
    // At the start, skips any tracks that a damaged table ends at or before sector 0.
    NextTrackReached();
    SetCdSpeed(drive_, kFastestSpeed, kFastestSpeed);
    job.Report({JobProgress::Kind::kUnits, 0, sectors_});
    while (next_ < sectors_) {
        if (job.CancelRequested()) {
            cancelled = true;
            // A cancel is not a failure: the output keeps what was copied, and the caller closes
            // it.
            return true;
        }
        // A chunk never crosses a track's end. In the example above, the chunk ending at 1000 is
        // the last one of track 1.
        const std::uint32_t count = std::min({kChunkSectors, sectors_ - next_, trackEnd_ - next_});
        if (!CopyChunk(count)) {
            return false;
        }
        next_ += count;
        job.Report({JobProgress::Kind::kUnits, next_, sectors_});
        if (next_ < sectors_ && NextTrackReached()) {
            // The speed request is repeated each time a new track begins.
            SetCdSpeed(drive_, kFastestSpeed, kFastestSpeed);
        }
    }
    return true;
}

bool ImageCopy::NextTrackReached() {
    // A damaged table may start a track at or before the next sector: it holds none of them.
    bool moved = false;
    while (next_ >= trackEnd_ && track_ < tracks_.size()) {
        ++track_;
        trackEnd_ = TrackEnd();
        moved = true;
    }
    return moved;
}

bool ImageCopy::CopyChunk(std::uint32_t count) {
    // Either case turns the whole chunk into zeros, so one failed read loses all count sectors.
    if (!tracks_[track_ - 1].IsData() || !ReadCdSectors(drive_, next_, count, buffer_)) {
        return output_.AppendZeroSectors(count);
    }
    for (std::uint32_t j = 0; j < count; ++j) {
        // User data arrives packed at the logical sector size, at the front of the raw-sized
        // buffer.
        const auto sector =
            std::span(buffer_).subspan(std::size_t{j} * iso::kSectorSize, iso::kSectorSize);
        if (!WriteSector(next_ + j, sector)) {
            return false;
        }
    }
    return true;
}

bool ImageCopy::WriteSector(std::uint32_t lba, std::span<const std::uint8_t> sector) {
    if (!output_.Append(sector)) {
        return false;
    }
    // Only a last session that starts later needs its descriptors copied again. For other discs
    // the sectors are kept just as they were copied.
    if (!session_.StartsLater()) {
        return true;
    }
    // Copying starts at the session's descriptor sector, and only if that sector holds a primary
    // descriptor.
    if (lba == session_.descriptorLba && IsVolumeDescriptor(sector, iso::kVdTypePrimary)) {
        copyingDescriptors_ = true;
        descriptorsCopied_ = 0;
    }
    if (!copyingDescriptors_) {
        return true;
    }
    // The session's n-th descriptor goes to the n-th sector after the system area, overwriting
    // what was appended there earlier.
    const std::uint64_t place =
        iso::kSystemAreaBytes + std::uint64_t{descriptorsCopied_} * iso::kSectorSize;
    if (!output_.PutAt(place, sector)) {
        return false;
    }
    ++descriptorsCopied_;
    // Copying ends after the terminator or after kMaxSessionDescriptors sectors, whichever comes
    // first.
    copyingDescriptors_ = sector[iso::kVdType] != iso::kVdTypeTerminator &&
                          descriptorsCopied_ < kMaxSessionDescriptors;
    return true;
}

// The default entry of the boot catalog the boot record at sector 17 names.
CdImageResult FindBootImage(CDC_HANDLE1& drive, BootImageEntry& image) {
    RawSector sector{};
    if (!ReadOneSector(drive, iso::kBootRecordSector, sector)) {
        return Failure(CdImageCode::kSectorReadFailed);
    }
    if (!IsVolumeDescriptor(sector, iso::kVdTypeBootRecord)) {
        return Failure(CdImageCode::kNotBootable);
    }
    if (!IsElToritoBootRecord(sector)) {
        return Failure(CdImageCode::kInvalidBootVolume);
    }
    // The boot record names the catalog's sector, which is then read into the same buffer.
    const std::uint32_t catalogLba = ByteReader(sector).Read731(iso::kBootCatalogLba);
    if (!ReadOneSector(drive, catalogLba, sector)) {
        return Failure(CdImageCode::kSectorReadFailed);
    }
    const auto catalog = ParseBootCatalog(std::span(sector).first(iso::kSectorSize));
    if (!catalog) {
        return Failure(CdImageCode::kInvalidBootVolume);
    }
    // Only the default entry is kept, and the caller copies its sectors.
    image = catalog->defaultEntry;
    return {};
}

CdImageResult CopyBootImage(CDC_HANDLE1& drive, const BootImageEntry& image, CdImageOutput& output,
                            const Job& job) {
    // Progress counts the boot image's sectors, each read by its own command.
    const std::uint32_t count = iso::SectorsForBytes(image.size);
    job.Report({JobProgress::Kind::kUnits, 0, count});
    RawSector sector{};
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!ReadOneSector(drive, image.loadRba + i, sector)) {
            return Failure(CdImageCode::kSectorReadFailed);
        }
        if (!output.Append(std::span(sector).first(iso::kSectorSize))) {
            return Failure(CdImageCode::kOutputWriteFailed, output.Cause());
        }
        job.Report({JobProgress::Kind::kUnits, i + 1, count});
    }
    return {};
}

}  // namespace

CdImageResult MakeImageThread(CDC_HANDLE1& drive, const std::string& outputPath, const Job& job) {
    if (!MediumPresent(drive)) {
        return Failure(CdImageCode::kNoDisc);
    }
    std::vector<CDC_TOC_DESC> tracks;
    if (!ReadTracks(drive, tracks)) {
        return Failure(CdImageCode::kNoTrackInformation);
    }
    const LastSession session = FindLastSession(drive, tracks.size());
    // The first track of the last session must be data, because its primary descriptor gives the
    // image's size.
    if (!tracks[session.firstTrack - 1].IsData()) {
        return Failure(CdImageCode::kAudioCd);
    }
    RawSector primary{};
    if (!ReadOneSector(drive, session.descriptorLba, primary) ||
        !IsVolumeDescriptor(primary, iso::kVdTypePrimary)) {
        return Failure(CdImageCode::kNoTrackInformation);
    }
    // The volume space size sets how many sectors the image holds, counted from LBA 0.
    const std::uint32_t sectors = ByteReader(primary).Read731(iso::kVdSpaceSize);
    CdImageOutput output;
    if (!output.Create(outputPath)) {
        return Failure(CdImageCode::kCannotCreateOutput, output.Cause());
    }
    bool cancelled = false;
    // Run returns false only when the output failed. A cancel returns true and comes back as
    // kSuccess with the flag set.
    if (!ImageCopy(drive, tracks, session, sectors, output).Run(job, cancelled)) {
        return Failure(CdImageCode::kOutputWriteFailed, output.Cause());
    }
    output.Close();
    return {CdImageCode::kSuccess, {}, cancelled};
}

CdImageResult ExportBootThread(CDC_HANDLE1& drive, const std::string& outputPath, const Job& job) {
    if (!MediumPresent(drive)) {
        return Failure(CdImageCode::kNoDisc);
    }
    std::vector<CDC_TOC_DESC> tracks;
    if (!ReadTracks(drive, tracks)) {
        return Failure(CdImageCode::kNoTrackInformation);
    }
    // Unlike MakeImageThread, this checks the disc's first track, because the boot record is read
    // at sector 17 of the disc.
    if (!tracks.front().IsData()) {
        return Failure(CdImageCode::kAudioCd);
    }
    BootImageEntry image;
    if (CdImageResult found = FindBootImage(drive, image); found.code != CdImageCode::kSuccess) {
        return found;
    }
    CdImageOutput output;
    if (!output.Create(outputPath)) {
        return Failure(CdImageCode::kCannotCreateOutput, output.Cause());
    }
    // The export is short and runs to its end: it does not read the job's cancel.
    CdImageResult result = CopyBootImage(drive, image, output, job);
    output.Close();
    return result;
}

}  // namespace nerit::drive
