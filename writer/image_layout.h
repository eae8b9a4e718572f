// How a document's tree is laid out into a saved image (WriteToImage). Directory extents are
// placed first, parents before their subfolders in the order of the path tables, then the files'
// data in the same order, so that readers that go through an image only forwards (libarchive)
// find every directory and file after the record that names it. All files are placed and their
// data copied before the directories' records are written, so the disk takes in the data while
// the records are built; the records of both hierarchies are packed so none crosses a sector
// boundary. No two children of a directory share an identifier in either hierarchy
// (DirectoryIdentifiers, made once per directory for its size, path record and records alike).
#pragma once

#include "core/result_code.h"
#include "writer/directory_record_builder.h"

namespace nerit {

class NeritISONodeTree;
class NeritOuputControl;

// The root's records, for the volume descriptors.
struct RootRecords {
    RecordBytes primary;
    RecordBytes joliet;
};

// Writes the tree below root and fills the path records of the output driver.
ResultCode WriteToImage(const NeritISONodeTree& root, NeritOuputControl& out, RootRecords& records);

}  // namespace nerit
