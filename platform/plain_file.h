// Plain files with the four open modes and 64-bit positions that the image containers and
// the writers build on. Transfers are positioned reads and writes, so seeking costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unique_fd.h"

namespace nerit {

// Origins of FileSeek and of the containers' Seek.
inline constexpr int kSeekFromStart = 0;
inline constexpr int kSeekFromCurrent = 1;
inline constexpr int kSeekFromEnd = 2;

class PlainFile {
  public:
    explicit PlainFile(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}

    int Descriptor() const { return descriptor_.Get(); }
    std::uint64_t Position() const { return position_; }
    void SetPosition(std::uint64_t position) { position_ = position; }
    // The file's current length in bytes; 0 when it cannot be asked.
    std::uint64_t Length() const;

  private:
    UniqueFd descriptor_;
    std::uint64_t position_ = 0;
};

using FileHandle = std::unique_ptr<PlainFile>;

// "wb" creates or truncates for writing; "rb" opens for reading; "rb+" and "a+" open an
// existing file for reading and writing at position 0 ("a+" does not append). The three
// reading modes take only files and block devices, and never wait on a named pipe. Any other
// mode, or a file that cannot be opened, gives none, with errno saying why.
FileHandle FileOpen(const std::string& fileName, std::string_view mode);
// An existing file or block device opened with flags (O_RDONLY or O_RDWR), without waiting
// on a named pipe; none for anything else, with errno EISDIR for a folder and EINVAL for a
// pipe, socket or character device.
UniqueFd OpenExistingFile(const std::string& fileName, int flags);
void FileClose(FileHandle& file);
// Returns 0, or 1 (and does not move) for an origin other than the three above.
int FileSeek(PlainFile& file, std::int64_t offset, int origin);
std::uint64_t FileTell(const PlainFile& file);
// Transfer size * count bytes at the file position and advance it; return the bytes moved.
std::size_t FileRead(void* buffer, std::size_t size, std::size_t count, PlainFile& file);
std::size_t FileWrite(const void* buffer, std::size_t size, std::size_t count, PlainFile& file);

// Positioned transfers that leave the file position alone; they return the bytes moved and
// stop early only at the end of the file or on an error.
std::size_t ReadAt(int descriptor, std::uint64_t offset, void* buffer, std::size_t length);
std::size_t WriteAt(int descriptor, std::uint64_t offset, const void* buffer, std::size_t length);
// Reads pieces * pieceLength bytes from offset on, piece i to buffer + i * stride: straight
// into records that hold other fields between the pieces. Returns the bytes read.
std::size_t ReadSpread(int descriptor, std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t pieceLength, std::size_t stride, std::size_t pieces);
inline std::size_t ReadAt(PlainFile& file, std::uint64_t offset, void* buffer, std::size_t length) {
    return ReadAt(file.Descriptor(), offset, buffer, length);
}
inline std::size_t WriteAt(PlainFile& file, std::uint64_t offset, const void* buffer,
                           std::size_t length) {
    return WriteAt(file.Descriptor(), offset, buffer, length);
}

}  // namespace nerit
