// A folder on disk holding what Rock Ridge carries, and genisoimage's image of it, for the tests
// that compare what readers see of such images and of their saved copies.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace nerit::test {

// dir/src: links (relative and absolute), modes, a set-user-ID file with an old time, a long
// mixed-case name with spaces, a FIFO, and folders deep enough to be relocated. Returns its path.
std::string MakeRockRidgeTree(const TempDir& dir);
// dir/rr.iso: that tree as genisoimage -R writes it.
std::string GenisoimageOfRockRidgeTree(const TempDir& dir);

}  // namespace nerit::test
