// A new file written beside its target under a temporary name. It replaces the target only
// once it is complete and on disk, keeping the target's permissions; otherwise it is removed,
// and the target stays as it was.
#pragma once

#include <cstdint>
#include <string>

#include "core/outcome.h"
#include "platform/unique_fd.h"

namespace nerit {

class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Created() const { return descriptor_.Valid(); }
    // Why it could not be made, when it was not.
    int CreateError() const { return createError_; }
    const std::string& Path() const { return path_; }
    int Descriptor() const { return descriptor_.Get(); }
    Outcome SetLength(std::uint64_t length);
    // Flushes the file to disk and renames it over the target.
    Outcome Replace();

  private:
    std::string target_;
    std::string path_;
    UniqueFd descriptor_;
    int createError_ = 0;
    bool replaced_ = false;
};

}  // namespace nerit
