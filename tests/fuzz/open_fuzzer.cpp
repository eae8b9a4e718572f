// libFuzzer target: arbitrary bytes opened as an image in one container layout
// (NERIT_FUZZ_EXTENSION), which reaches the descriptors, the directory walk and the boot
// catalog.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/open_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nerit::fuzz::ExerciseOpen(NERIT_FUZZ_EXTENSION, std::span(data, size));
    return 0;
}
