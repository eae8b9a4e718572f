// Replays every input the fuzz targets ever found, under the container layout it was found
// with, through the same harness.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/open_harness.h"

namespace nerit {
namespace {

TEST(FuzzRegressions, EveryFindingOpensOrFailsCleanly) {
    std::size_t replayed = 0;
    for (const char* kind : {"iso", "bin", "cif"}) {
        const std::filesystem::path folder = std::filesystem::path(NERIT_FUZZ_REGRESSIONS) / kind;
        if (!std::filesystem::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            fuzz::ExerciseOpen(kind, bytes);
            ++replayed;
        }
    }
    RecordProperty("replayed", static_cast<int>(replayed));
}

}  // namespace
}  // namespace nerit
