// What the tests of neritiso-cli's drive commands start from: an image genisoimage made of
// one file of noise, and an emulated drive's disc made with disc-new.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nerit::test {

// genisoimage's image (-R, and options) of a folder holding NAME.dat of the given size.
std::string MasterImage(const TempDir& dir, const std::string& name, std::size_t bytes,
                        const std::string& options = {});

// The disc state file NAME in dir, made by `disc-new` with the kind and options given.
std::string MakeDisc(const TempDir& dir, const std::string& name,
                     const std::vector<std::string>& kindAndOptions);

}  // namespace nerit::test
