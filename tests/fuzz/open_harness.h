// Opens untrusted bytes as an image held in memory, in the container layout that kind names
// ("iso", "bin" or "cif"), walks everything that was loaded, then releases it all and checks
// the sector accounting came back exactly; aborts on any inconsistency. Shared by the fuzz
// targets and by the test that replays their findings.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nerit::fuzz {

void ExerciseOpen(std::string_view kind, std::span<const std::uint8_t> bytes);

}  // namespace nerit::fuzz
