// The file a conversion writes. It is emptied only once it is known not to be the file being
// converted, and every failed write is reported, so a full disk never passes for a finished
// conversion.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/outcome.h"
#include "platform/unique_fd.h"

namespace nerit {

class ConvertOutput {
  public:
    // Creates path, or empties the file it names; false when that fails or when it is the
    // file open at source (a conversion must not destroy what it reads).
    bool Create(const std::string& path, int source);
    int Descriptor() const { return file_.Get(); }
    // Appends the bytes; the code of a failed write (kNoDiskSpace when the disk is full).
    ResultCode Append(std::span<const std::uint8_t> bytes);
    // Closes the file; a write error that only shows up here is reported too.
    ResultCode Close();
    // Closes the file after the work that wrote it: the work's outcome, or the close's failure
    // after a complete work.
    Outcome Finish(const Outcome& work);

  private:
    UniqueFd file_;
    std::uint64_t length_ = 0;
};

// Whether path names the file open at descriptor.
bool IsSameFile(const std::string& path, int descriptor);

}  // namespace nerit
