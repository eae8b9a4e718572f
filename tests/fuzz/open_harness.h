// Opens an image file of untrusted bytes, walks everything that was loaded, then releases it
// all and checks the sector accounting came back exactly; aborts on any inconsistency. Shared
// by the fuzz targets and by the test that replays their findings.
#pragma once

#include <string>

namespace nerit::fuzz {

void ExerciseOpen(const std::string& path);

}  // namespace nerit::fuzz
