/*
 * Adds a path from disk to a folder and turns anything the add left out into a failure. The first
 * TakeLeftOut clears earlier entries. A successful add with leftovers becomes kCannotLoadFile,
 * with each listed line in the cause plus a count of the ones not listed.
 */
#include "cli/disk_add.h"

#include <vector>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"

namespace nerit::cli {

Outcome AddFromDiskWhole(NeritISONodeTree& folder, const std::string& path) {
    NeritISOControl& document = folder.Document();
    document.TakeLeftOut();
    const ResultCode added = folder.AddFromDisk(path).result;
    std::uint32_t count = 0;
    const std::vector<std::string> leftOut = document.TakeLeftOut(count);
    if (Succeeded(added) && count == 0) {
        return ResultCode::kSuccess;
    }
    std::string cause;
    for (const std::string& line : leftOut) {
        cause += (cause.empty() ? "left out " : "\nleft out ") + line;
    }
    if (count > leftOut.size()) {
        cause += "\nleft out " + std::to_string(count - leftOut.size()) + " more";
    }
    return {Succeeded(added) ? ResultCode::kCannotLoadFile : added, cause};
}

}  // namespace nerit::cli
