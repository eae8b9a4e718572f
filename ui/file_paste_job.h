// The work of a paste in the explorer pane, on a job's thread: each file or folder copied or
// moved to the name chosen for it, the bytes copied as the job's progress.
#pragma once

#include <string>
#include <vector>

#include "core/job.h"

namespace nerit::ui {

struct PasteItem {
    std::string source;
    std::string target;  // a name that does not exist yet
};

// Moves rename where source and target share a file system and copy then delete the source
// where they do not. An item that fails or is cancelled halfway leaves no part of itself at
// its target and its source as it was; the items done before it stay done.
Outcome RunFilePaste(const std::vector<PasteItem>& items, bool move, const Job& job);

}  // namespace nerit::ui
