// What a save tells whoever shows its progress: sectors written so far against the
// document's estimate of the whole, and the entry about to be written.
#pragma once

#include <cstdint>
#include <functional>

namespace nerit {

class NeritISONodeObject;

enum class SaveProgressKind : std::uint32_t {
    kSectors = 1,  // sectors and total
    kNode = 3,     // node: a directory after its children, a file before its data; none at the end
};

struct SaveProgress {
    SaveProgressKind kind = SaveProgressKind::kSectors;
    std::uint64_t sectors = 0;
    std::uint64_t total = 0;
    const NeritISONodeObject* node = nullptr;
};

// Called on the saving thread.
using SaveProgressCallback = std::function<void(const SaveProgress&)>;

}  // namespace nerit
