// Copying file data into extracted files: sectors of the open image, straight from the
// container file in the kernel where the data lies there in one piece, through the document's
// sector reads otherwise; and files on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/data_extent.h"
#include "core/result_code.h"

namespace nerit {

class NeritISOControl;

// The most data copied between two progress reports: 64 sectors.
inline constexpr std::uint32_t kPieceBytes = 64 * 2048;

class ImageDataCopier {
  public:
    explicit ImageDataCopier(NeritISOControl& document);

    // Copies a file's data, extent by extent, each after the one before it, to the start of
    // target in pieces of at most kPieceBytes; pieceDone gets the bytes of the file copied so far
    // after each (where the kernel copies a run of pieces at once, after the run). A read that
    // fails gives the document's read code, a write that fails kFailed; the pieces before it
    // stay written.
    ResultCode Copy(const std::vector<DataExtent>& extents, int target,
                    const std::function<void(std::uint64_t)>& pieceDone);

  private:
    // size bytes from logical sector firstSector on, to target from targetStart on.
    ResultCode CopyExtent(std::uint64_t firstSector, std::uint32_t size, int target,
                          std::uint64_t targetStart,
                          const std::function<void(std::uint64_t)>& pieceDone);
    std::uint32_t CopyRunInKernel(std::uint64_t position, std::uint32_t rest, int target,
                                  std::uint64_t targetOffset);
    std::uint32_t KernelRunLength(std::uint64_t position, std::uint32_t rest);
    ResultCode CopyPiece(std::uint64_t sector, std::uint32_t length, int target,
                         std::uint64_t targetOffset);

    NeritISOControl& document_;
    bool kernelCopy_ = true;
    std::vector<std::uint8_t> buffer_;
};

// Copies the whole of source to the start of target; kFailed when a read or write fails.
ResultCode CopyDiskFile(int source, int target);

}  // namespace nerit
