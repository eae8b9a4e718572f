// The base of the image containers: a file addressed as a stream of bytes. On its own it
// passes straight through to the file (logical position = file offset).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/plain_file.h"

namespace nerit {

class NeritFile {
  public:
    NeritFile() = default;
    virtual ~NeritFile();
    NeritFile(const NeritFile&) = delete;
    NeritFile& operator=(const NeritFile&) = delete;

    // Opens with a FileOpen mode ("rb", "rb+"); true when open and recognised.
    virtual bool Open(const std::string& fileName, std::string_view mode);
    virtual std::uint32_t Read(void* buffer, std::uint32_t length);
    virtual std::uint32_t Write(const void* buffer, std::uint32_t length);
    // Origins kSeekFromStart, kSeekFromCurrent, kSeekFromEnd; any other changes nothing.
    virtual int Seek(std::int64_t offset, int origin);
    virtual std::uint64_t Tell() const;
    virtual void Close();
    bool IsOpen() const { return handle != nullptr; }
    // Creates or truncates the file for writing.
    virtual bool Create(const std::string& fileName);

  protected:
    FileHandle handle;
};

}  // namespace nerit
