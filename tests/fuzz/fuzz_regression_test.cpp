// Replays every input the fuzz targets ever found, under the container layout it was found
// with (or as a drive's replies, or as a record's System Use area), through the same harness.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/drive_reply_harness.h"
#include "tests/fuzz/open_harness.h"
#include "tests/fuzz/rock_ridge_harness.h"

namespace nerit {
namespace {

// The findings kept under regressions/KIND, each with its path.
std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> Findings(
    const char* kind) {
    std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> findings;
    const std::filesystem::path folder = std::filesystem::path(NERIT_FUZZ_REGRESSIONS) / kind;
    if (!std::filesystem::is_directory(folder)) {
        return findings;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        findings.emplace_back(entry.path(),
                              std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}});
    }
    return findings;
}

TEST(FuzzRegressions, EveryFindingOpensOrFailsCleanly) {
    std::size_t replayed = 0;
    for (const char* kind : {"iso", "bin", "cif"}) {
        for (const auto& [path, bytes] : Findings(kind)) {
            SCOPED_TRACE(path.string());
            fuzz::ExerciseOpen(kind, bytes);
            ++replayed;
        }
    }
    RecordProperty("replayed", static_cast<int>(replayed));
}

TEST(FuzzRegressions, EveryDriveReplyFindingIsDecodedCleanly) {
    for (const auto& [path, bytes] : Findings("drive")) {
        SCOPED_TRACE(path.string());
        fuzz::ExerciseDriveReplies(bytes);
    }
}

TEST(FuzzRegressions, EveryRockRidgeFindingIsDecodedCleanly) {
    for (const auto& [path, bytes] : Findings("rock_ridge")) {
        SCOPED_TRACE(path.string());
        fuzz::ExerciseRockRidge(bytes);
    }
}

}  // namespace
}  // namespace nerit
