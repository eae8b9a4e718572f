/*
 * Presents the data disc in a drive as a sector source for reading an ISO 9660 volume. Open checks
 * that the drive is usable and holds a disc, then FindVolume picks the volume. It takes the last
 * session's volume when the track table shows a session starting after the first, and otherwise
 * the primary descriptor of the first session. ReadSectors reads sectors by absolute address in
 * chunks sized to the drive's transfer limit. For a later-session volume, it replaces the
 * descriptor area at the start of the volume with that session's descriptors. IsDrivePath and
 * OpenDriveSource let a plain path name either a drive or an emulated disc file.
 */
#include "drive/drive_sector_source.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "core/volume_descriptors.h"
#include "drive/drive_layer.h"
#include "drive/emulated_drive.h"
#include "drive/last_session.h"
#include "drive/mmc_commands.h"

namespace nerit::drive {

namespace {

// The block devices of SCSI CD-ROM drives (/dev/sr*); other block devices hold images.
constexpr unsigned kScsiCdromMajor = 11;

// The volume space size of the primary descriptor at lba; 0 without one.
std::uint32_t VolumeSectors(CDC_HANDLE1& drive, std::uint32_t lba) {
    std::array<std::uint8_t, iso::kSectorSize> descriptor{};
    // A failed read and a sector that is not a primary descriptor both give 0. FindVolume then
    // falls back to the first session, and Open refuses the disc.
    if (!ReadCdSectors(drive, lba, 1, descriptor)) {
        return 0;
    }
    if (!IsVolumeDescriptor(descriptor, iso::kVdTypePrimary)) {
        return 0;
    }
    return ByteReader(descriptor).Read731(iso::kVdSpaceSize);
}

// The descriptors of the set that begins at lba, its terminator included.
std::uint32_t DescriptorCount(CDC_HANDLE1& drive, std::uint32_t lba) {
    std::array<std::uint8_t, iso::kSectorSize> descriptor{};
    // Counting stops at an unreadable sector, at a sector without the standard identifier (not
    // counted), or at kMaxSessionDescriptors. A terminator is counted, so primary, supplementary
    // and terminator give 3.
    for (std::uint32_t count = 0; count < kMaxSessionDescriptors; ++count) {
        if (!ReadCdSectors(drive, lba + count, 1, descriptor)) {
            return count;
        }
        if (IsVolumeDescriptor(descriptor, iso::kVdTypeTerminator)) {
            return count + 1;
        }
        if (!ByteReader(descriptor).Matches(iso::kVdStandardId, iso::kStandardId)) {
            return count;
        }
    }
    return kMaxSessionDescriptors;
}

}  // namespace

std::unique_ptr<DriveSectorSource> DriveSectorSource::Open(CDC_CDROM_INFO drive,
                                                           std::string& cause) {
    // An unusable drive passes on its own reason; "no drive" covers an entry that has no reason
    // but also has no handle.
    if (!drive.Usable()) {
        cause = drive.path + ": " + (drive.unusable.empty() ? "no drive" : drive.unusable);
        return nullptr;
    }
    bool present = false;
    // A failed TEST UNIT READY and an empty drive give the same cause.
    if (!TestUnitReady(*drive.handle, present) || !present) {
        cause = drive.path + ": no disc in the drive";
        return nullptr;
    }
    const Volume volume = FindVolume(*drive.handle);
    // Zero sectors means no readable primary descriptor was found in either session.
    if (volume.sectors == 0) {
        cause = drive.path + ": the disc holds no data volume";
        return nullptr;
    }
    return std::unique_ptr<DriveSectorSource>(new DriveSectorSource(std::move(drive), volume));
}

// The last session's volume when the disc has one past its first session, else the first's.
DriveSectorSource::Volume DriveSectorSource::FindVolume(CDC_HANDLE1& drive) {
    std::uint8_t firstTrack = 1;
    std::uint8_t lastTrack = 0;
    std::vector<CDC_TOC_DESC> tracks;
    // If the track table cannot be read, a default LastSession is used, which leads to the
    // first-session branch.
    const LastSession last = ReadTrackTable(drive, firstTrack, lastTrack, tracks)
                                 ? FindLastSession(drive, tracks.size())
                                 : LastSession{};
    if (last.StartsLater()) {
        if (const std::uint32_t sectors = VolumeSectors(drive, last.descriptorLba); sectors > 0) {
            // A writer may record the session's own size rather than the disc's.
            const std::uint32_t start = last.Start();
            // Given a session that starts at 30000, a descriptor size of 40000 is taken as the
            // disc's size. A size of 5000 is taken as the session's own size and becomes 35000.
            return {sectors > start ? sectors : start + sectors, start,
                    DescriptorCount(drive, last.descriptorLba)};
        }
    }
    // With start 0 and no descriptor count, ReadSectors reads straight from the drive and overlays
    // nothing.
    return {VolumeSectors(drive, iso::kFirstDescriptorSector), 0, 0};
}

std::uint64_t DriveSectorSource::LogicalSize() const {
    return std::uint64_t{volume_.sectors} * iso::kSectorSize;
}

ResultCode DriveSectorSource::ReadSectors(std::uint32_t lba, std::span<std::uint8_t> out) {
    // Only whole sectors count: a 5000-byte span reads 2 sectors into its first 4096 bytes.
    const std::uint32_t count = static_cast<std::uint32_t>(out.size() / iso::kSectorSize);
    // The check compares count with sectors - lba rather than adding lba + count, so it cannot
    // overflow. With 1000 sectors, lba 990 and count 20, the read is refused because 20 > 10.
    if (lba >= volume_.sectors || count > volume_.sectors - lba) {
        return ResultCode::kReadFailed;
    }
    // The lock is held across the plain read and the overlay reads, so commands from another
    // caller cannot come between them.
    const std::lock_guard lock(commands_);
    if (const ResultCode read = ReadFromDrive(lba, out); !Succeeded(read)) {
        return read;
    }
    // The last session's descriptors over the first session's.
    const std::uint32_t first = iso::kFirstDescriptorSector;
    const std::uint32_t end = first + volume_.sessionDescriptors;
    // The loop covers the overlap of the requested sectors with the descriptor area. With
    // sessionDescriptors 0, end equals first and nothing is replaced. A request from first+1 for 5
    // sectors with 3 descriptors replaces first+1 and first+2 with the drive's sectors at
    // sessionStart+first+1 and sessionStart+first+2.
    for (std::uint32_t sector = std::max(lba, first); sector < std::min(lba + count, end);
         ++sector) {
        const auto place =
            out.subspan(std::size_t{sector - lba} * iso::kSectorSize, iso::kSectorSize);
        if (const ResultCode read = ReadFromDrive(volume_.sessionStart + sector, place);
            !Succeeded(read)) {
            return read;
        }
    }
    return ResultCode::kSuccess;
}

ResultCode DriveSectorSource::ReadFromDrive(std::uint32_t lba, std::span<std::uint8_t> out) {
    const std::uint32_t count = static_cast<std::uint32_t>(out.size() / iso::kSectorSize);
    // A 65536-byte limit with 2048-byte sectors gives 32 sectors per command, so 100 sectors are
    // read as 32, 32, 32 and 4. A limit below one sector still reads 1 sector at a time.
    const std::uint32_t perCommand =
        std::max<std::uint32_t>(1, drive_.maxTransfer / iso::kSectorSize);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t now = std::min(perCommand, count - done);
        const auto piece =
            out.subspan(std::size_t{done} * iso::kSectorSize, std::size_t{now} * iso::kSectorSize);
        // One failed piece fails the whole read, though the pieces before it are already in out.
        if (!ReadCdSectors(*drive_.handle, lba + done, now, piece)) {
            return ResultCode::kReadFailed;
        }
        done += now;
    }
    return ResultCode::kSuccess;
}

std::optional<FileRange> DriveSectorSource::ContiguousRange(std::uint64_t /*position*/,
                                                            std::uint64_t /*length*/) const {
    // Sectors on a drive have no byte range in any file, so callers always get nothing here and
    // must read through ReadSectors.
    return std::nullopt;
}

bool IsDrivePath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    // Any character device is accepted. A block device counts only when its major number is that
    // of SCSI CD-ROM drives; other block devices hold images.
    if (S_ISCHR(status.st_mode) ||
        (S_ISBLK(status.st_mode) && major(status.st_rdev) == kScsiCdromMajor)) {
        return true;
    }
    std::string notADisc;
    // A regular file counts only if it opens as an emulated disc. The transport opened for this
    // test is released at once.
    return S_ISREG(status.st_mode) && OpenEmulatedDrive(path, notADisc) != nullptr;
}

std::unique_ptr<SectorSource> OpenDriveSource(const std::string& path, std::string& cause) {
    // Whatever OpenDriveAt finds wrong reaches cause through Open's unusable check.
    return DriveSectorSource::Open(OpenDriveAt(path), cause);
}

}  // namespace nerit::drive
