#include "writer/floppy_device.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>

#include "core/floppy_media.h"

namespace nerit {

namespace {

constexpr const char* kDeviceVariable = "NERITISO_FLOPPY";
constexpr const char* kFirstFloppyDrive = "/dev/fd0";

// How an open of a drive without a disk fails: the floppy driver says ENXIO, others
// ENOMEDIUM.
ResultCode OpenFailure() {
    return errno == ENXIO || errno == ENOMEDIUM ? ResultCode::kNoFloppyDisk : ResultCode::kFailed;
}

}  // namespace

std::string DefaultFloppyDevice() {
    const char* named = std::getenv(kDeviceVariable);
    return named != nullptr && *named != '\0' ? named : kFirstFloppyDrive;
}

ResultCode FloppyDevice::Open(const std::string& path) {
    // First without blocking, to learn what the path is: opening a pipe would wait for a writer.
    UniqueFd probe(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!probe.Valid()) {
        return OpenFailure();
    }
    if (::fstat(probe.Get(), &status) != 0) {
        return ResultCode::kFailed;
    }
    if (S_ISREG(status.st_mode)) {
        device_ = std::move(probe);
        size_ = static_cast<std::uint64_t>(status.st_size);
        return ResultCode::kSuccess;
    }
    if (!S_ISBLK(status.st_mode)) {
        return ResultCode::kFailed;
    }
    return OpenBlockDevice(path, status.st_rdev);
}

ResultCode FloppyDevice::OpenBlockDevice(const std::string& path, dev_t device) {
    // Opened again with blocking, so that the floppy driver looks for a disk and refuses the
    // open without one.
    UniqueFd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened.Valid()) {
        return OpenFailure();
    }
    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0 || !S_ISBLK(status.st_mode) ||
        status.st_rdev != device) {
        return ResultCode::kFailed;
    }
    device_ = std::move(opened);
    return LearnBlockDeviceSize();
}

ResultCode FloppyDevice::LearnBlockDeviceSize() {
    struct stat status {};
    if (::fstat(device_.Get(), &status) != 0) {
        return ResultCode::kFailed;
    }
    if (major(status.st_rdev) == FLOPPY_MAJOR) {
        // The format of the disk in the drive, as the driver detected or was told it.
        floppy_struct geometry{};
        if (::ioctl(device_.Get(), FDGETPRM, &geometry) != 0) {
            return ResultCode::kNoFloppyDisk;
        }
        size_ = std::uint64_t{geometry.size} * kFloppySectorSize;
    } else if (::ioctl(device_.Get(), BLKGETSIZE64, &size_) != 0) {
        return ResultCode::kNoFloppyDisk;
    }
    return size_ == 0 ? ResultCode::kNoFloppyDisk : ResultCode::kSuccess;
}

}  // namespace nerit
