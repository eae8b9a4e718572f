// A walk over every file below a folder of the tree, without recursion, so that a deep tree
// costs no stack.
#pragma once

#include <vector>

#include "core/nerit_iso_node_tree.h"

namespace nerit {

// Calls visit(file) for each file below root, in no set order, until it returns false; false
// when a visit stopped the walk.
template <class Visit>
bool VisitFiles(const NeritISONodeTree& root, Visit&& visit) {
    std::vector<const NeritISONodeTree*> folders{&root};
    while (!folders.empty()) {
        const NeritISONodeTree* folder = folders.back();
        folders.pop_back();
        for (const auto& child : folder->Children()) {
            if (child->IsDirectory()) {
                folders.push_back(static_cast<const NeritISONodeTree*>(child.get()));
            } else if (!visit(*child)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace nerit
