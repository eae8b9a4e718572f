/*
 * Serves whole-sector reads of an attached source, keeping up to 64 sectors read ahead so that
 * small neighbouring reads cost one source call between them.
 */
#include "core/sector_reader.h"

#include <algorithm>
#include <cstring>

#include "core/iso9660.h"
#include "core/sector_source.h"

namespace nerit {

void SectorReader::Attach(SectorSource* source, std::uint64_t logicalSize) {
    source_ = source;
    logicalSize_ = logicalSize;
    // A window left from an earlier source would otherwise serve its bytes for this one.
    windowCount_ = 0;
}

ResultCode SectorReader::Read(std::uint32_t lba, std::uint32_t count,
                              std::vector<std::uint8_t>& buffer) {
    // Widened to 64 bits so that a large lba times 2048 cannot wrap past the bounds check.
    const std::uint64_t start = std::uint64_t{lba} * iso::kSectorSize;
    const std::uint64_t length = std::uint64_t{count} * iso::kSectorSize;
    if (source_ == nullptr || start + length > logicalSize_) {
        return ResultCode::kReadFailed;
    }
    buffer.resize(length);
    if (count == 0) {
        return ResultCode::kSuccess;
    }
    if (count >= kWindowSectors) {
        return source_->ReadSectors(lba, buffer);
    }
    const bool inWindow = windowCount_ != 0 && lba >= windowLba_ &&
                          std::uint64_t{lba} + count <= std::uint64_t{windowLba_} + windowCount_;
    if (!inWindow) {
        // At most 64 sectors, fewer near the end: with 100 sectors in the image and lba 90, the
        // window holds 10.
        const auto sectors = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(kWindowSectors, (logicalSize_ - start) / iso::kSectorSize));
        window_.resize(std::size_t{sectors} * iso::kSectorSize);
        // Cleared first, so that a failed fill leaves no window behind; the request is then read
        // on its own.
        windowCount_ = 0;
        if (!Succeeded(source_->ReadSectors(lba, window_))) {
            return source_->ReadSectors(lba, buffer);
        }
        windowLba_ = lba;
        windowCount_ = sectors;
    }
    std::memcpy(buffer.data(), window_.data() + std::size_t{lba - windowLba_} * iso::kSectorSize,
                length);
    return ResultCode::kSuccess;
}

}  // namespace nerit
