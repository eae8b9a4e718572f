// libFuzzer target: arbitrary bytes as one record's System Use area and the continuation areas
// it points at, through the SUSP entry walk and every Rock Ridge field.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/rock_ridge_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nerit::fuzz::ExerciseRockRidge(std::span(data, size));
    return 0;
}
