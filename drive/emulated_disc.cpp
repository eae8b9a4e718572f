#include "drive/emulated_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "core/iso9660.h"

namespace nerit::drive {

namespace {

bool WriteWhole(int file, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool ReadWhole(int file, std::span<std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t got = ::pread(file, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Moves every piece at offset with transfer (preadv or pwritev), going on after a short
// transfer, at most IOV_MAX pieces a call.
template <class Transfer>
bool TransferWhole(Transfer transfer, int file, std::vector<iovec>& pieces, std::uint64_t offset) {
    std::size_t first = 0;
    while (first < pieces.size()) {
        const auto batch = static_cast<int>(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t done = transfer(file, &pieces[first], batch, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        offset += static_cast<std::uint64_t>(done);
        auto left = static_cast<std::size_t>(done);
        while (first < pieces.size() && left >= pieces[first].iov_len) {
            left -= pieces[first].iov_len;
            ++first;
        }
        if (left > 0) {
            pieces[first].iov_base = static_cast<std::uint8_t*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

std::string SystemReason(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<EmulatedDisc> EmulatedDisc::Create(const std::string& path,
                                                   const EmulatedDiscState& state,
                                                   std::string& error) {
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // The sectors start as a hole: a blank disc of 80 minutes takes no room.
    if (!file.Valid() || ::ftruncate(file.Get(), static_cast<off_t>(state.FileBytes())) != 0) {
        error = SystemReason(path);
        return nullptr;
    }
    std::unique_ptr<EmulatedDisc> disc(new EmulatedDisc(std::move(file), state));
    if (!disc->SaveState()) {
        error = SystemReason(path);
        return nullptr;
    }
    return disc;
}

std::unique_ptr<EmulatedDisc> EmulatedDisc::Open(const std::string& path, std::string& error) {
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    // A disc the user may not change still reads; its writes fail as a drive's would.
    if (!file.Valid() && (errno == EACCES || errno == EROFS)) {
        file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0) {
        error = SystemReason(path);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + ": not a disc state file";
        return nullptr;
    }
    const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
    std::vector<std::uint8_t> header(kDiscHeaderBytes);
    if (fileBytes < kDiscHeaderBytes || !ReadWhole(file.Get(), header, 0)) {
        error = path + ": not a disc state file";
        return nullptr;
    }
    std::optional<EmulatedDiscState> state = DecodeDiscState(header, fileBytes, error);
    if (!state) {
        error = path + ": " + error;
        return nullptr;
    }
    return std::unique_ptr<EmulatedDisc>(new EmulatedDisc(std::move(file), std::move(*state)));
}

bool EmulatedDisc::SaveState() {
    return WriteWhole(file_.Get(), EncodeDiscState(state_), 0);
}

bool EmulatedDisc::Sync() {
    return ::fsync(file_.Get()) == 0;
}

bool EmulatedDisc::WriteSector(std::uint32_t lba, std::span<const std::uint8_t> data) {
    return lba < state_.capacity && data.size() <= kSectorSlotBytes &&
           WriteWhole(file_.Get(), data, SlotOffset(lba));
}

bool EmulatedDisc::WriteDataSectors(std::uint32_t lba, std::span<const std::uint8_t> data) {
    const std::size_t count = data.size() / iso::kSectorSize;
    if (data.size() % iso::kSectorSize != 0 || !Holds(lba, count)) {
        return false;
    }
    // Each sector then the zeros that fill its slot, with no copy of the data.
    static const std::array<std::uint8_t, kSectorSlotBytes> kZeros{};
    PlanSlots(const_cast<std::uint8_t*>(data.data()), count, iso::kSectorSize,
              const_cast<std::uint8_t*>(kZeros.data()));
    return TransferWhole(::pwritev, file_.Get(), pieces_, SlotOffset(lba));
}

bool EmulatedDisc::ReadSectors(std::uint32_t lba, std::uint32_t count, std::size_t sectorBytes,
                               std::span<std::uint8_t> out) {
    if (sectorBytes == 0 || sectorBytes > kSectorSlotBytes || !Holds(lba, count) ||
        out.size() < count * sectorBytes) {
        return false;
    }
    // The rest of each slot lands in one scratch piece, over and over.
    std::array<std::uint8_t, kSectorSlotBytes> rest{};
    PlanSlots(out.data(), count, sectorBytes, rest.data());
    return TransferWhole(::preadv, file_.Get(), pieces_, SlotOffset(lba));
}

bool EmulatedDisc::Holds(std::uint32_t lba, std::size_t count) const {
    return lba <= state_.capacity && count <= state_.capacity - lba;
}

void EmulatedDisc::PlanSlots(std::uint8_t* sectors, std::size_t count, std::size_t sectorBytes,
                             std::uint8_t* rest) {
    pieces_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        pieces_.push_back({sectors + i * sectorBytes, sectorBytes});
        if (sectorBytes < kSectorSlotBytes) {
            pieces_.push_back({rest, kSectorSlotBytes - sectorBytes});
        }
    }
}

bool EmulatedDisc::EraseSectors() {
    const auto full = static_cast<off_t>(state_.FileBytes());
    return ::ftruncate(file_.Get(), kDiscHeaderBytes) == 0 && ::ftruncate(file_.Get(), full) == 0;
}

}  // namespace nerit::drive
