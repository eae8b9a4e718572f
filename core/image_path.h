// Entries of an image named the way commands take them: '/'-separated paths from the root,
// each name exactly as the image holds it; empty components and trailing slashes count for
// nothing, so "", "/" and "//" all name the root.
#pragma once

#include <string>
#include <string_view>

#include "core/outcome.h"

namespace nerit {

class NeritISONodeObject;
class NeritISONodeTree;

// The entry the path names, or none when it is not there.
const NeritISONodeObject* ResolveImagePath(const NeritISONodeTree& root, std::string_view path);
NeritISONodeObject* ResolveImagePath(NeritISONodeTree& root, std::string_view path);
// The folder the path names; none when it names a file or nothing.
NeritISONodeTree* FolderAt(NeritISONodeTree& root, std::string_view path);

// The failure of a path that names nothing in the image: kFailed, and the path.
Outcome NotInImage(const std::string& path);
// The failure of a path that names no folder where one is needed: kFailed, and the path.
Outcome NotAFolder(const std::string& path);

}  // namespace nerit
