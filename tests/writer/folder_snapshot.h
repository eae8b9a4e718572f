// What a folder on disk holds, as one comparable value: every entry below it by relative
// path, with its kind and a file's bytes or a link's target. Symbolic links are not followed.
#pragma once

#include <map>
#include <string>

#include "tests/support/file_contents.h"

namespace nerit::test {

// "d" for a folder, "f:" and the bytes for a file, "l:" and the target for a symbolic link,
// "?" for anything else.
using FolderSnapshot = std::map<std::string, std::string>;

FolderSnapshot SnapshotFolder(const std::string& folder);

}  // namespace nerit::test
