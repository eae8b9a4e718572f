/*
 * Implements the pass-through base on the platform file calls over handle; with no file open,
 * Read, Write and Tell give 0, and Seek does nothing.
 */
#include "core/nerit_file.h"

namespace nerit {

NeritFile::~NeritFile() {
    // The qualified call names the base's Close; an override would not be reached from a
    // destructor anyway.
    NeritFile::Close();
}

bool NeritFile::Open(const std::string& fileName, std::string_view mode) {
    // A file already open is closed first, so opening again does not leave it open.
    Close();
    handle = FileOpen(fileName, mode);
    return IsOpen();
}

std::uint32_t NeritFile::Read(void* buffer, std::uint32_t length) {
    return IsOpen() ? static_cast<std::uint32_t>(FileRead(buffer, 1, length, *handle)) : 0;
}

std::uint32_t NeritFile::Write(const void* buffer, std::uint32_t length) {
    return IsOpen() ? static_cast<std::uint32_t>(FileWrite(buffer, 1, length, *handle)) : 0;
}

int NeritFile::Seek(std::int64_t offset, int origin) {
    if (IsOpen()) {
        FileSeek(*handle, offset, origin);
    }
    return 0;
}

std::uint64_t NeritFile::Tell() const {
    return IsOpen() ? FileTell(*handle) : 0;
}

void NeritFile::Close() {
    FileClose(handle);
}

bool NeritFile::Create(const std::string& fileName) {
    Close();
    handle = FileOpen(fileName, "wb");
    return IsOpen();
}

}  // namespace nerit
