/*
 * A file node that, after a successful base load from a disk entry, also marks its parent
 * directory changed.
 */
#include "core/nerit_iso_node_file.h"

#include "core/nerit_iso_node_tree.h"

namespace nerit {

NeritISONodeFile::NeritISONodeFile(NeritISOControl& document, NeritISONodeTree* parent,
                                   std::string_view name)
    : NeritISONodeObject(document, NodeKind::kFile, parent, name) {}

ResultCode NeritISONodeFile::LoadFromDiskEntry(const std::string& path,
                                               const DiskEntryInfo& entry) {
    const ResultCode result = NeritISONodeObject::LoadFromDiskEntry(path, entry);
    // A node without a parent skips this, and a failed load leaves the parent untouched.
    if (Succeeded(result) && Parent() != nullptr) {
        Parent()->SetChanged(true);
    }
    return result;
}

}  // namespace nerit
