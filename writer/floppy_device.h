// The floppy drive a boot image is read from, opened for reading only, and the size of the
// disk in it: from the drive's geometry for a floppy drive, from the device's size for any
// other block device (a USB floppy drive), from the file's length for a regular file that
// stands in for the drive.
#pragma once

#include <cstdint>
#include <string>

#include "core/result_code.h"
#include "platform/unique_fd.h"

namespace nerit {

// The device path the environment variable NERITISO_FLOPPY names, or /dev/fd0.
std::string DefaultFloppyDevice();

class FloppyDevice {
  public:
    // kSuccess; kNoFloppyDisk when the drive holds no disk (or its size cannot be learnt);
    // kFailed when it cannot be opened or is neither a block device nor a regular file.
    ResultCode Open(const std::string& path);
    int Descriptor() const { return device_.Get(); }
    std::uint64_t Size() const { return size_; }

  private:
    ResultCode OpenBlockDevice(const std::string& path, dev_t device);
    ResultCode LearnBlockDeviceSize();

    UniqueFd device_;
    std::uint64_t size_ = 0;
};

}  // namespace nerit
