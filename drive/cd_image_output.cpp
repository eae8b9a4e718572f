/*
 * Writes a CD image file sector by sector: appending data, padding with zero sectors, and
 * rewriting one sector in place at a given offset. Each failing call records a cause text built
 * from the path given to Create and an errno value, then returns false.
 */
#include "drive/cd_image_output.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/iso9660.h"
#include "core/outcome.h"

namespace nerit::drive {

namespace {

// The zero sectors come from one static buffer of this many sectors, so a long run of zeros needs
// no allocation.
constexpr std::uint32_t kZeroChunkSectors = 16;
constexpr std::array<std::uint8_t, kZeroChunkSectors * iso::kSectorSize> kZeros{};

}  // namespace

bool CdImageOutput::Create(const std::string& path) {
    path_ = path;
    file_ = FileOpen(path, "wb");
    // The path is kept even when the open fails, so that Failed can name it.
    return file_ != nullptr || Failed("Can't create", errno);
}

bool CdImageOutput::Append(std::span<const std::uint8_t> bytes) {
    // errno is cleared first so that a value left over from an earlier call is not reported as
    // this write's reason.
    errno = 0;
    if (FileWrite(bytes.data(), 1, bytes.size(), *file_) != bytes.size()) {
        // A short write without an error is a full medium.
        return Failed("Can't write", errno != 0 ? errno : ENOSPC);
    }
    return true;
}

bool CdImageOutput::AppendZeroSectors(std::uint32_t count) {
    while (count > 0) {
        // A run is written in chunks of at most kZeroChunkSectors: 40 sectors go out as 16, 16 and
        // 8.
        const std::uint32_t now = std::min(count, kZeroChunkSectors);
        if (!Append(std::span(kZeros).first(std::size_t{now} * iso::kSectorSize))) {
            return false;
        }
        count -= now;
    }
    return true;
}

bool CdImageOutput::PutAt(std::uint64_t offset, std::span<const std::uint8_t> sector) {
    // errno is cleared for the same reason as in Append, and a short positioned write with no
    // errno set is also reported as ENOSPC.
    errno = 0;
    if (WriteAt(*file_, offset, sector.data(), sector.size()) != sector.size()) {
        return Failed("Can't write", errno != 0 ? errno : ENOSPC);
    }
    return true;
}

void CdImageOutput::Close() {
    FileClose(file_);
}

bool CdImageOutput::Failed(std::string_view action, int error) {
    cause_ = PathCause(action, path_, error);
    return false;
}

}  // namespace nerit::drive
