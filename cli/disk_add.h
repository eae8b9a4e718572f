// Adding files and folders from disk as neritiso-cli does it: an add that left anything out
// (a file that cannot be read, a named pipe, a folder that cannot be listed) fails, naming
// each entry and why, since the image would otherwise hold less than was asked for.
#pragma once

#include <string>

#include "core/outcome.h"

namespace nerit {
class NeritISONodeTree;
}

namespace nerit::cli {

Outcome AddFromDiskWhole(NeritISONodeTree& folder, const std::string& path);

}  // namespace nerit::cli
