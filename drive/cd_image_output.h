// The file a CD reader writes its image or boot image into: whole sectors appended in order,
// zeros in place of sectors that could not be read, and a sector put again at a place of its
// own. The first failed write is kept with the path and the system's reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/plain_file.h"

namespace nerit::drive {

class CdImageOutput {
  public:
    // False, with the cause kept, when the file cannot be created.
    bool Create(const std::string& path);
    bool Append(std::span<const std::uint8_t> bytes);
    bool AppendZeroSectors(std::uint32_t count);
    // Writes sector at offset, leaving the append position where it is.
    bool PutAt(std::uint64_t offset, std::span<const std::uint8_t> sector);
    void Close();

    const std::string& Cause() const { return cause_; }

  private:
    bool Failed(std::string_view action, int error);

    std::string path_;
    FileHandle file_;
    std::string cause_;
};

}  // namespace nerit::drive
