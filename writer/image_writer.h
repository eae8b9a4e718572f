// Saving the document as an ISO 9660 image: SaveAs writes a complete new image to a file,
// Save rewrites the document's own image file in place. Neither loses data on failure or
// cancel: a new image goes to a temporary file that replaces the target only once it is
// complete and on disk, and an in-place save writes its new tree only where the old image has
// nothing, its descriptors last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/job.h"

namespace nerit {

class NeritISOControl;

// The job's progress counts sectors against the document's estimate of the whole (UsedSectors)
// and names each entry as it is written. A cancel stops the save before its descriptors are
// written (kCancelled); the target then stays as it was. A target that is not a file (a device,
// a pipe, a folder) is refused; a symbolic link is followed and kept.
Outcome SaveAs(NeritISOControl& document, const std::string& target, const Job& job = {});
// Afterwards the document holds the saved image as read back from its file (earlier node
// pointers are gone), so further saves and extractions start from what is on disk. Run it
// where nothing else reads the document's nodes.
Outcome Save(NeritISOControl& document, const Job& job = {});
// kNoDiskSpace, with the figures, when the file system holding folder has less than bytes
// free for this user; a folder that cannot be asked passes.
Outcome CheckDiskSpace(const std::string& folder, std::uint64_t bytes);
// The save dialog's work, on its worker thread: SaveAs to the target when there is one, else
// the in-place write alone, which leaves the document behind what is on disk: the caller opens
// the saved file again.
Outcome RunSave(NeritISOControl& document, const std::optional<std::string>& target,
                const Job& job);

}  // namespace nerit
