// Decodes untrusted bytes as one record's System Use area with continuation areas read from the
// same bytes, and aborts when what comes out could not be used safely as a name or a link.
// Shared by the fuzz target, its seed writer and the test that replays its findings, which must
// agree on how the bytes are laid out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nerit::fuzz {

void ExerciseRockRidge(std::span<const std::uint8_t> bytes);

// The layout: the skip count, the area's length (big-endian, two bytes), the area, then the
// image the continuation areas are read from, block 0 first.
std::vector<std::uint8_t> EncodeRockRidgeInput(std::uint8_t skip,
                                               std::span<const std::uint8_t> area,
                                               std::span<const std::uint8_t> image);

}  // namespace nerit::fuzz
