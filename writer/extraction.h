// Extraction: copies entries of an image document (files and whole directory subtrees) into a
// folder on disk, with progress, overwrite rules and cancel between files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/outcome.h"

namespace nerit {

class NeritISONodeObject;

// Called on the extracting thread: with 0 when a node begins, then with the bytes of a file
// copied so far.
using ExtractProgressCallback =
    std::function<void(const NeritISONodeObject& node, std::uint64_t bytesDone)>;

// Extracts one node into folder: a file or directory under its own name (made safe, see
// NeutralName), the root's contents straight into folder. A file where a folder goes, or
// anything but a folder where a folder goes, fails with kFailed; an existing file (or link,
// or pipe) is kept when overwrite is clear and replaced when it is set; an existing folder is
// merged into. Nothing outside folder is created, written or removed: links are never
// followed. A failed read gives the document's read code. A file that fails part-way is
// removed, and the cause names it.
Outcome ExtractTo(const NeritISONodeObject& node, const std::string& folder, bool overwrite,
                  const ExtractProgressCallback& progress);

// The work of an extraction: the items in order, stopping at the first failure or when the
// document's stopRequested is set (then with kSuccess, the current file finished).
Outcome ExtractItems(const std::vector<const NeritISONodeObject*>& items, const std::string& folder,
                     bool overwrite, const ExtractProgressCallback& progress);

}  // namespace nerit
