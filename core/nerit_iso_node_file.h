// A file of the image document: a node whose data is a run of sectors of the source image or
// a file on disk.
#pragma once

#include "core/nerit_iso_node_object.h"

namespace nerit {

class NeritISONodeFile : public NeritISONodeObject {
  public:
    NeritISONodeFile(NeritISOControl& document, NeritISONodeTree* parent, std::string_view name);

    // The base load, then the parent directory is marked changed.
    ResultCode LoadFromDiskEntry(const std::string& path, const DiskEntryInfo& entry) override;
};

}  // namespace nerit
