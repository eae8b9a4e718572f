/*
 * Finds an entry of an opened image from a '/'-separated path by walking down from the root one
 * name at a time, and builds the failure for a path that names nothing.
 */
#include "cli/image_path.h"

#include "core/nerit_iso_node_tree.h"

namespace nerit::cli {

NeritISONodeObject* ResolveImagePath(const NeritISONodeTree& root, std::string_view path) {
    auto* node = const_cast<NeritISONodeTree*>(&root);
    NeritISONodeObject* found = node;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty names are skipped, so "", "/" and "//" all give the root, and "a//b" reads as
        // "a/b".
        if (name.empty()) {
            continue;
        }
        // A name below a file fails, as in "file/x".
        if (!found->IsDirectory()) {
            return nullptr;
        }
        found = static_cast<const NeritISONodeTree*>(found)->FindChild(name);
        if (found == nullptr) {
            return nullptr;
        }
    }
    return found;
}

Outcome NotInImage(const std::string& path) {
    return {ResultCode::kFailed, path + " is not in the image"};
}

}  // namespace nerit::cli
