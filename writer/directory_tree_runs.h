// The sectors an opened image's directory hierarchies take, as its volume descriptors reach
// them: the directories of the primary and the Joliet hierarchy, found through their path
// tables, and the path tables themselves. An in-place save keeps its hands off them until the
// new descriptors are written.
#pragma once

#include <vector>

#include "core/nerit_iso_control.h"

namespace nerit {

std::vector<SectorRun> DirectoryTreeRuns(NeritISOControl& document);

}  // namespace nerit
