// Entries of an opened image named the way commands take them: '/'-separated paths from the
// root, each name exactly as the image holds it.
#pragma once

#include <string>
#include <string_view>

#include "core/outcome.h"

namespace nerit {
class NeritISONodeObject;
class NeritISONodeTree;
}  // namespace nerit

namespace nerit::cli {

// The entry the path names, or none when it is not there.
NeritISONodeObject* ResolveImagePath(const NeritISONodeTree& root, std::string_view path);

// The failure of a path that names nothing in the image: kFailed, and the path.
Outcome NotInImage(const std::string& path);

}  // namespace nerit::cli
