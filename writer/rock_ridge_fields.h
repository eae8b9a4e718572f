// The Rock Ridge entries a save writes into the System Use area of a primary directory record:
// what a node says of itself (name, POSIX attributes, times, link target, device numbers), and
// in the root's own record the SUSP marker and the ER that declares Rock Ridge.
#pragma once

#include <cstdint>
#include <vector>

namespace nerit {

class NeritISONodeObject;

enum class RockRidgeRecord : std::uint8_t {
    kEntry,     // a child's record in its folder: its name too
    kSelf,      // a folder's record for itself
    kParent,    // a folder's record for its parent, with the parent's attributes
    kRootSelf,  // the root's record for itself: SP first, the ER last
};

// Appends the entries, each whole, to out. subfolders counts a folder's own subfolders, for its
// link count.
void AppendRockRidge(const NeritISONodeObject& node, RockRidgeRecord kind, std::uint32_t subfolders,
                     std::vector<std::uint8_t>& out);

}  // namespace nerit
