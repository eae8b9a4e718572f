#include "core/sector_reader.h"

#include <algorithm>
#include <cstring>

#include "core/iso9660.h"
#include "core/nerit_file.h"

namespace nerit {

namespace {

// One container read moves at most this much, so its 32-bit length never overflows.
constexpr std::uint32_t kMaxReadBytes = 1U << 30U;

}  // namespace

void SectorReader::Attach(NeritFile* container, std::uint64_t logicalSize) {
    container_ = container;
    logicalSize_ = logicalSize;
    windowCount_ = 0;
}

bool SectorReader::ReadDirect(std::uint64_t start, std::uint64_t length, std::uint8_t* out) {
    container_->Seek(static_cast<std::int64_t>(start), kSeekFromStart);
    for (std::uint64_t done = 0; done < length;) {
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxReadBytes, length - done));
        if (container_->Read(out + done, piece) != piece) {
            return false;
        }
        done += piece;
    }
    return true;
}

ResultCode SectorReader::Read(std::uint32_t lba, std::uint32_t count,
                              std::vector<std::uint8_t>& buffer) {
    const std::uint64_t start = std::uint64_t{lba} * iso::kSectorSize;
    const std::uint64_t length = std::uint64_t{count} * iso::kSectorSize;
    if (container_ == nullptr || start + length > logicalSize_) {
        return ResultCode::kReadFailed;
    }
    buffer.resize(length);
    if (count == 0) {
        return ResultCode::kSuccess;
    }
    if (count >= kWindowSectors) {
        return ReadDirect(start, length, buffer.data()) ? ResultCode::kSuccess
                                                        : ResultCode::kReadFailed;
    }
    const bool inWindow = windowCount_ != 0 && lba >= windowLba_ &&
                          std::uint64_t{lba} + count <= std::uint64_t{windowLba_} + windowCount_;
    if (!inWindow) {
        const auto sectors = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(kWindowSectors, (logicalSize_ - start) / iso::kSectorSize));
        window_.resize(std::size_t{sectors} * iso::kSectorSize);
        windowCount_ = 0;
        if (!ReadDirect(start, window_.size(), window_.data())) {
            return ReadDirect(start, length, buffer.data()) ? ResultCode::kSuccess
                                                            : ResultCode::kReadFailed;
        }
        windowLba_ = lba;
        windowCount_ = sectors;
    }
    std::memcpy(buffer.data(), window_.data() + std::size_t{lba - windowLba_} * iso::kSectorSize,
                length);
    return ResultCode::kSuccess;
}

}  // namespace nerit
