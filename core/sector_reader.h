// Whole-sector reads from an image's source, bounded by the image's size, with a read-ahead
// window: the directories of an image usually lie side by side, so reading a few sectors at
// a time one call each would cost a system call per directory.
#pragma once

#include <cstdint>
#include <vector>

#include "core/result_code.h"

namespace nerit {

class SectorSource;

class SectorReader {
  public:
    // Reads of fewer sectors than this are served from the window.
    static constexpr std::uint32_t kWindowSectors = 64;

    void Attach(SectorSource* source, std::uint64_t logicalSize);
    // count whole sectors from lba into buffer; kReadFailed when they do not all lie in the
    // image (nothing is allocated for them then) or the source delivers fewer.
    ResultCode Read(std::uint32_t lba, std::uint32_t count, std::vector<std::uint8_t>& buffer);
    // Drops the window, after the image was written to.
    void Forget() { windowCount_ = 0; }

  private:
    SectorSource* source_ = nullptr;
    std::uint64_t logicalSize_ = 0;
    std::vector<std::uint8_t> window_;
    std::uint32_t windowLba_ = 0;
    std::uint32_t windowCount_ = 0;
};

}  // namespace nerit
