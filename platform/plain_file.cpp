/*
 * Gives a PlainFile, a descriptor with a position of its own, the stdio-like calls FileOpen,
 * FileSeek, FileRead and FileWrite, and carries out every transfer as pread, preadv or pwrite at
 * an explicit offset. FileRead and FileWrite hand the held position to ReadAt or WriteAt and then
 * move it by the bytes actually moved, so the kernel's own file offset is never used. TransferAll
 * holds the retry loop that all three transfers share.
 */
#include "platform/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

namespace nerit {

// Asked of the descriptor each time, so a file that someone else grew or cut shows its present
// length; a failed fstat or a negative size gives 0.
std::uint64_t PlainFile::Length() const {
    struct stat status {};
    if (::fstat(descriptor_.Get(), &status) != 0 || status.st_size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

// Opening a named pipe for reading waits for a writer, so the open does not block, and
// anything but a file or a block device is refused before it is read.
UniqueFd OpenExistingFile(const std::string& fileName, int flags) {
    UniqueFd file(::open(fileName.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0) {
        return {};
    }
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return {};
    }
    // F_SETFL replaces the status flags with flags, which lacks O_NONBLOCK, so reads on the
    // returned descriptor block as usual; the access mode bits in flags are ignored there.
    if (::fcntl(file.Get(), F_SETFL, flags) != 0) {
        return {};
    }
    return file;
}

namespace {

FileHandle Held(UniqueFd file) {
    return file.Valid() ? std::make_unique<PlainFile>(std::move(file)) : nullptr;
}

}  // namespace

FileHandle FileOpen(const std::string& fileName, std::string_view mode) {
    // Only this mode may create a file, so it opens directly rather than through OpenExistingFile;
    // 0666 is narrowed by the process umask.
    if (mode == "wb") {
        return Held(
            UniqueFd(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)));
    }
    if (mode == "rb") {
        return Held(OpenExistingFile(fileName, O_RDONLY));
    }
    if (mode == "rb+" || mode == "a+") {
        return Held(OpenExistingFile(fileName, O_RDWR));
    }
    return nullptr;
}

void FileClose(FileHandle& file) {
    // Destroying the PlainFile closes its descriptor through UniqueFd, and nothing is returned.
    file.reset();
}

int FileSeek(PlainFile& file, std::int64_t offset, int origin) {
    std::int64_t base = 0;
    switch (origin) {
        case kSeekFromStart:
            break;
        case kSeekFromCurrent:
            base = static_cast<std::int64_t>(file.Position());
            break;
        case kSeekFromEnd:
            base = static_cast<std::int64_t>(file.Length());
            break;
        default:
            return 1;
    }
    // A negative target is clamped to 0: at position 10, an offset of -20 from the current
    // position lands at 0, and a target past the end is kept as it is.
    const std::int64_t target = base + offset;
    file.SetPosition(target < 0 ? 0 : static_cast<std::uint64_t>(target));
    return 0;
}

std::uint64_t FileTell(const PlainFile& file) {
    return file.Position();
}

namespace {

// size * count, or 0 when the product does not fit.
std::size_t TransferLength(std::size_t size, std::size_t count) {
    // Checked by division before multiplying, so a product that would wrap gives 0 and nothing
    // moves.
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
        return 0;
    }
    return size * count;
}

}  // namespace

std::size_t FileRead(void* buffer, std::size_t size, std::size_t count, PlainFile& file) {
    // Returns bytes, not whole items as fread does; the position moves only by what was read.
    const std::size_t done = ReadAt(file, file.Position(), buffer, TransferLength(size, count));
    file.SetPosition(file.Position() + done);
    return done;
}

std::size_t FileWrite(const void* buffer, std::size_t size, std::size_t count, PlainFile& file) {
    const std::size_t done = WriteAt(file, file.Position(), buffer, TransferLength(size, count));
    file.SetPosition(file.Position() + done);
    return done;
}

namespace {

// Repeats a positioned transfer (pread, preadv or pwrite) until all is moved, the file ends or
// an error other than an interruption occurs. transfer(done, left, position) moves what it can
// of the bytes from done on.
template <class Transfer>
std::size_t TransferAll(std::uint64_t offset, std::size_t length, Transfer transfer) {
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        // An offset past off_t's largest value cannot be given to the kernel, so the loop ends
        // there with what it has moved.
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            break;
        }
        const ssize_t moved = transfer(done, length - done, static_cast<off_t>(at));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        // A zero result, the end of the file for a read, ends the loop as an error does.
        if (moved <= 0) {
            break;
        }
        done += static_cast<std::size_t>(moved);
    }
    return done;
}

}  // namespace

std::size_t ReadAt(int descriptor, std::uint64_t offset, void* buffer, std::size_t length) {
    auto* bytes = static_cast<char*>(buffer);
    return TransferAll(offset, length, [=](std::size_t done, std::size_t left, off_t position) {
        return ::pread(descriptor, bytes + done, left, position);
    });
}

std::size_t ReadSpread(int descriptor, std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t pieceLength, std::size_t stride, std::size_t pieces) {
    constexpr std::size_t kMostParts = 128;
    const std::size_t length = pieceLength * pieces;
    return TransferAll(offset, length, [&](std::size_t done, std::size_t, off_t position) {
        std::array<iovec, kMostParts> parts{};
        int count = 0;
        // After a short read, done may fall inside a piece, so the first part starts at that
        // offset within it: with pieceLength 8, stride 12 and done 10, the parts are buffer+14 for
        // 6 bytes, then buffer+24 for 8, and so on, up to 128 parts per preadv call.
        for (std::size_t at = done; at < length && count < static_cast<int>(kMostParts);) {
            const std::size_t within = at % pieceLength;
            parts[static_cast<std::size_t>(count++)] = {buffer + at / pieceLength * stride + within,
                                                        pieceLength - within};
            at += pieceLength - within;
        }
        return ::preadv(descriptor, parts.data(), count, position);
    });
}

std::size_t WriteAt(int descriptor, std::uint64_t offset, const void* buffer, std::size_t length) {
    const auto* bytes = static_cast<const char*>(buffer);
    return TransferAll(offset, length, [=](std::size_t done, std::size_t left, off_t position) {
        return ::pwrite(descriptor, bytes + done, left, position);
    });
}

}  // namespace nerit
