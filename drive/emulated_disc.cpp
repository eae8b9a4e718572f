/*
 * Keeps an emulated drive's disc in one file: a header of kDiscHeaderBytes holding the encoded
 * state, then one kSectorSlotBytes slot per sector up to the capacity, so sector lba sits at
 * kDiscHeaderBytes + lba * kSectorSlotBytes. Create and Open give an EmulatedDisc that owns the
 * descriptor. Sector reads and writes go straight to the file with positioned I/O. Changes to the
 * state reach the file only when SaveState is called, and become durable only after Sync.
 */
#include "drive/emulated_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/iso9660.h"

namespace nerit::drive {

namespace {

// Loops because pwrite may write less than asked or be interrupted. EINTR retries the same call;
// any other error, or a zero-byte write, gives false and may leave the range partly written.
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

// The same loop for reads: pread returning zero means end of file, so a slot past the file's end
// fails instead of giving zeros.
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

// Reads errno, so it must run right after the failing system call, before anything else can change
// errno.
std::string SystemReason(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<EmulatedDisc> EmulatedDisc::Create(const std::string& path,
                                                   const EmulatedDiscState& state,
                                                   std::string& error) {
    // O_TRUNC empties any existing file, so none of its old sectors survive under the new state.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // The sectors start as a hole: a blank disc of 80 minutes takes no room.
    if (!file.Valid() || ::ftruncate(file.Get(), static_cast<off_t>(state.FileBytes())) != 0) {
        error = SystemReason(path);
        return nullptr;
    }
    // The header is written only after the file has its full length. A failure there returns none
    // and leaves the sized file at path.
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
        // With the read-only descriptor, Open succeeds and later WriteSector and SaveState calls
        // fail at pwrite.
        file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0) {
        error = SystemReason(path);
        return nullptr;
    }
    // Directories, devices and pipes are refused, since st_size gives the disc's length only for a
    // regular file.
    if (!S_ISREG(status.st_mode)) {
        error = path + ": not a disc state file";
        return nullptr;
    }
    // The file's length goes to DecodeDiscState, so a header promising more sectors than the file
    // holds is refused now rather than failing on a later read.
    const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
    std::vector<std::uint8_t> header(kDiscHeaderBytes);
    if (fileBytes < kDiscHeaderBytes || !ReadWhole(file.Get(), header, 0)) {
        error = path + ": not a disc state file";
        return nullptr;
    }
    std::optional<EmulatedDiscState> state = DecodeDiscState(header, fileBytes, error);
    if (!state) {
        // DecodeDiscState sets error to the cause alone; the path is prefixed here.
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

// lba is widened to 64 bits before the multiply so the offset cannot wrap. An out shorter than a
// slot reads only the slot's first bytes, e.g. 2048 of a data sector.
bool EmulatedDisc::ReadSector(std::uint32_t lba, std::span<std::uint8_t> out) const {
    return lba < state_.capacity && out.size() <= kSectorSlotBytes &&
           ReadWhole(file_.Get(), out, kDiscHeaderBytes + std::uint64_t{lba} * kSectorSlotBytes);
}

bool EmulatedDisc::WriteSector(std::uint32_t lba, std::span<const std::uint8_t> data) {
    return lba < state_.capacity && data.size() <= kSectorSlotBytes &&
           WriteWhole(file_.Get(), data, kDiscHeaderBytes + std::uint64_t{lba} * kSectorSlotBytes);
}

// Data sectors packed end to end are spread into consecutive slots, with the rest of each slot
// zero, so the whole run costs one write. For example, 3 sectors at lba 10 become 3 *
// kSectorSlotBytes bytes written at kDiscHeaderBytes + 10 * kSectorSlotBytes.
bool EmulatedDisc::WriteDataSectors(std::uint32_t lba, std::span<const std::uint8_t> data) {
    const std::size_t count = data.size() / iso::kSectorSize;
    // std::min keeps capacity - lba from wrapping when lba lies past the capacity; the room is
    // then 0 and any nonempty run fails. An empty span passes and writes nothing.
    if (data.size() % iso::kSectorSize != 0 ||
        count > state_.capacity - std::min(lba, state_.capacity)) {
        return false;
    }
    slots_.assign(count * kSectorSlotBytes, 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i * iso::kSectorSize),
                    iso::kSectorSize,
                    slots_.begin() + static_cast<std::ptrdiff_t>(i * kSectorSlotBytes));
    }
    return WriteWhole(file_.Get(), slots_,
                      kDiscHeaderBytes + std::uint64_t{lba} * kSectorSlotBytes);
}

// Cutting the file back to its header and then extending it again turns every slot into a hole
// that reads as zeros, without writing the sectors. The header, and so the state, is kept.
bool EmulatedDisc::EraseSectors() {
    const auto full = static_cast<off_t>(state_.FileBytes());
    return ::ftruncate(file_.Get(), kDiscHeaderBytes) == 0 && ::ftruncate(file_.Get(), full) == 0;
}

}  // namespace nerit::drive
