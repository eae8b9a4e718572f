// Extraction: copies entries of an image document (files and whole directory subtrees) into a
// folder on disk, with progress, overwrite rules and cancel between files.
#pragma once

#include <string>
#include <vector>

#include "core/job.h"

namespace nerit {

class NeritISONodeObject;

// Extracts one node into folder: a file or directory under its own name (made safe, see
// NeutralName), the root's contents straight into folder. A file where a folder goes, or
// anything but a folder where a folder goes, fails with kFailed; an existing file (or link,
// or pipe) is kept when overwrite is clear and replaced when it is set; an existing folder is
// merged into. Nothing outside folder is created, written or removed: links are never
// followed. A failed read gives the document's read code. A file that fails part-way is
// removed, and the cause names it.
// The job hears of each entry as it begins (kEntry, 0 bytes) and of a file's bytes copied so
// far; a cancel is read between entries, so the file in hand is finished, and nothing more is
// begun (kCancelled, whatever that file gave).
Outcome ExtractTo(const NeritISONodeObject& node, const std::string& folder, bool overwrite,
                  const Job& job = {});

// The work of an extraction: the items in order, stopping at the first failure or at a cancel.
Outcome ExtractItems(const std::vector<const NeritISONodeObject*>& items, const std::string& folder,
                     bool overwrite, const Job& job = {});

}  // namespace nerit
