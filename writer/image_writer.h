// Saving the document as an ISO 9660 image: SaveAs writes a complete new image to a file,
// Save rewrites the document's own image file in place. Neither loses data on failure: a new
// image goes to a temporary file that replaces the target only once it is complete and on
// disk, and an in-place save writes its new tree only where the old image has nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result_code.h"
#include "writer/save_progress.h"

namespace nerit {

class NeritISOControl;

ResultCode SaveAs(NeritISOControl& document, const std::string& target,
                  const SaveProgressCallback& progress = {});
ResultCode Save(NeritISOControl& document, const SaveProgressCallback& progress = {});
// kNoDiskSpace when the file system holding folder has less than bytes free for this user;
// a folder that cannot be asked passes.
ResultCode CheckDiskSpace(const std::string& folder, std::uint64_t bytes);
// The save dialog's work: SaveAs to the target when there is one, else Save.
ResultCode RunSave(NeritISOControl& document, const std::optional<std::string>& target,
                   const SaveProgressCallback& progress);

}  // namespace nerit
