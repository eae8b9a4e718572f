// A disc in a drive read as an image without copying it first: the document and the read-only
// commands take its 2048-byte sectors straight from the drive, as far as its primary volume
// descriptor says the volume reaches. On a multisession disc the last session's descriptors
// are read in place of the first session's, as the copy of such a disc holds them, so its
// whole tree shows.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/sector_source.h"
#include "drive/cdc_drive.h"

namespace nerit::drive {

class DriveSectorSource final : public SectorSource {
  public:
    // The disc in drive, or none with cause set when the drive holds no readable data disc.
    static std::unique_ptr<DriveSectorSource> Open(CDC_CDROM_INFO drive, std::string& cause);

    std::uint64_t LogicalSize() const override;
    ResultCode ReadSectors(std::uint32_t lba, std::span<std::uint8_t> out) override;
    std::optional<FileRange> ContiguousRange(std::uint64_t position,
                                             std::uint64_t length) const override;
    std::string_view KindName() const override { return "cd"; }

  private:
    // The descriptors read at sessionStart + 16 and on in place of sector 16 and on.
    struct Volume {
        std::uint32_t sectors = 0;
        std::uint32_t sessionStart = 0;
        std::uint32_t sessionDescriptors = 0;
    };
    DriveSectorSource(CDC_CDROM_INFO drive, Volume volume)
        : drive_(std::move(drive)), volume_(volume) {}
    static Volume FindVolume(CDC_HANDLE1& drive);
    ResultCode ReadFromDrive(std::uint32_t lba, std::span<std::uint8_t> out);

    CDC_CDROM_INFO drive_;
    Volume volume_;
    // One command at a time reaches the drive.
    std::mutex commands_;
};

// Whether path names a drive rather than an image file: a CD-ROM's block device or a character
// device, or a file that holds an emulated drive's disc. Other block devices (a loop device, a
// stick) hold images.
bool IsDrivePath(const std::string& path);

// The disc in the drive at path; none with cause set when the drive cannot be used or holds
// no readable data disc.
std::unique_ptr<SectorSource> OpenDriveSource(const std::string& path, std::string& cause);

}  // namespace nerit::drive
