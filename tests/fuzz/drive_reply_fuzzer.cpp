// libFuzzer target: arbitrary bytes as a drive's replies, sense data and statuses, to every
// reply decoder and every multimedia command.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/drive_reply_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nerit::fuzz::ExerciseDriveReplies(std::span(data, size));
    return 0;
}
