#include "drive/drive_sector_source.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>

#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "drive/drive_layer.h"
#include "drive/emulated_drive.h"
#include "drive/mmc_commands.h"

namespace nerit::drive {

namespace {

// The block devices of SCSI CD-ROM drives (/dev/sr*); other block devices hold images.
constexpr unsigned kScsiCdromMajor = 11;

// The volume space size of the primary descriptor at sector 16; 0 without one.
std::uint32_t VolumeSectors(CDC_HANDLE1& drive) {
    std::array<std::uint8_t, iso::kSectorSize> descriptor{};
    if (!ReadCdSectors(drive, iso::kFirstDescriptorSector, 1, descriptor)) {
        return 0;
    }
    const ByteReader reader(descriptor);
    if (reader.Read711(iso::kVdType) != iso::kVdTypePrimary ||
        !reader.Matches(iso::kVdStandardId, iso::kStandardId)) {
        return 0;
    }
    return reader.Read731(iso::kVdSpaceSize);
}

}  // namespace

std::unique_ptr<DriveSectorSource> DriveSectorSource::Open(CDC_CDROM_INFO drive,
                                                           std::string& cause) {
    if (!drive.Usable()) {
        cause = drive.path + ": " + (drive.unusable.empty() ? "no drive" : drive.unusable);
        return nullptr;
    }
    bool present = false;
    if (!TestUnitReady(*drive.handle, present) || !present) {
        cause = drive.path + ": no disc in the drive";
        return nullptr;
    }
    const std::uint32_t sectors = VolumeSectors(*drive.handle);
    if (sectors == 0) {
        cause = drive.path + ": the disc holds no data volume";
        return nullptr;
    }
    return std::unique_ptr<DriveSectorSource>(new DriveSectorSource(std::move(drive), sectors));
}

std::uint64_t DriveSectorSource::LogicalSize() const {
    return std::uint64_t{sectors_} * iso::kSectorSize;
}

ResultCode DriveSectorSource::ReadSectors(std::uint32_t lba, std::span<std::uint8_t> out) {
    const std::uint32_t count = static_cast<std::uint32_t>(out.size() / iso::kSectorSize);
    if (lba >= sectors_ || count > sectors_ - lba) {
        return ResultCode::kReadFailed;
    }
    const std::uint32_t perCommand =
        std::max<std::uint32_t>(1, drive_.maxTransfer / iso::kSectorSize);
    const std::lock_guard lock(commands_);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t now = std::min(perCommand, count - done);
        const auto piece =
            out.subspan(std::size_t{done} * iso::kSectorSize, std::size_t{now} * iso::kSectorSize);
        if (!ReadCdSectors(*drive_.handle, lba + done, now, piece)) {
            return ResultCode::kReadFailed;
        }
        done += now;
    }
    return ResultCode::kSuccess;
}

std::optional<FileRange> DriveSectorSource::ContiguousRange(std::uint64_t /*position*/,
                                                            std::uint64_t /*length*/) const {
    return std::nullopt;
}

bool IsDrivePath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    if (S_ISCHR(status.st_mode) ||
        (S_ISBLK(status.st_mode) && major(status.st_rdev) == kScsiCdromMajor)) {
        return true;
    }
    std::string notADisc;
    return S_ISREG(status.st_mode) && OpenEmulatedDrive(path, notADisc) != nullptr;
}

std::unique_ptr<SectorSource> OpenDriveSource(const std::string& path, std::string& cause) {
    return DriveSectorSource::Open(OpenDriveAt(path), cause);
}

}  // namespace nerit::drive
