/*
 * Walks a '/'-separated path from the root one name at a time, asking each folder in turn for the
 * child of that name. The same file also builds the failure outcomes that commands report for
 * paths naming nothing or no folder.
 */
#include "core/image_path.h"

#include "core/nerit_iso_node_tree.h"

namespace nerit {

const NeritISONodeObject* ResolveImagePath(const NeritISONodeTree& root, std::string_view path) {
    const NeritISONodeObject* found = &root;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        // For "a//b/" the names come out as a, empty, b and empty; the empty ones are skipped, so
        // it resolves like "a/b".
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty()) {
            continue;
        }
        // A name below a file fails, so "f/x" gives none when f is a file, even if f exists.
        if (!found->IsDirectory()) {
            return nullptr;
        }
        // Only folders reach this cast, since IsDirectory was checked just above.
        found = static_cast<const NeritISONodeTree*>(found)->FindChild(name);
        if (found == nullptr) {
            return nullptr;
        }
    }
    return found;
}

NeritISONodeObject* ResolveImagePath(NeritISONodeTree& root, std::string_view path) {
    // The entries of a tree that may be changed may be changed too.
    return const_cast<NeritISONodeObject*>(
        ResolveImagePath(static_cast<const NeritISONodeTree&>(root), path));
}

NeritISONodeTree* FolderAt(NeritISONodeTree& root, std::string_view path) {
    NeritISONodeObject* node = ResolveImagePath(root, path);
    return node != nullptr && node->IsDirectory() ? static_cast<NeritISONodeTree*>(node) : nullptr;
}

Outcome NotInImage(const std::string& path) {
    return {ResultCode::kFailed, path + " is not in the image"};
}

Outcome NotAFolder(const std::string& path) {
    return {ResultCode::kFailed, path + " is not a folder of the image"};
}

}  // namespace nerit
