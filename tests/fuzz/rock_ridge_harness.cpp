/*
 * Splits fuzz bytes into a skip count, a System Use area and an image. It decodes the area with a
 * reader that serves continuation areas from the image. Check then aborts when a decoded name or
 * link target breaks the rules a caller relies on. EncodeRockRidgeInput builds the same layout for
 * seeds.
 */
#include "tests/fuzz/rock_ridge_harness.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/iso9660.h"
#include "core/rock_ridge.h"

namespace nerit::fuzz {

namespace {

constexpr std::size_t kHeaderLength = 3;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "unsafe Rock Ridge entry: %s\n", what);
        std::abort();
    }
}

void Check(const RockRidgeEntry& entry) {
    if (entry.name) {
        const std::string_view name = *entry.name;
        Require(!name.empty() && name != "." && name != "..", "a name that is no file name");
        Require(name.size() <= rrip::kMaxNameBytes, "a name over the bound");
        Require(name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos,
                "a name with a separator or NUL");
        Require(entry.nameRefusal == RockRidgeNameRefusal::kNone, "a refused name kept");
    }
    if (entry.linkTarget) {
        Require(entry.linkTarget->size() <= rrip::kMaxLinkTargetBytes, "a target over the bound");
        Require(entry.linkTarget->find('\0') == std::string::npos, "a target with NUL");
    }
}

}  // namespace

void ExerciseRockRidge(std::span<const std::uint8_t> bytes) {
    // Inputs shorter than the three header bytes are ignored.
    if (bytes.size() < kHeaderLength) {
        return;
    }
    const std::size_t skip = bytes[0];
    // The big-endian length is clamped to what follows. A header of 300 with 100 bytes after it
    // gives a 100-byte area and an empty image.
    const std::size_t areaLength = std::min<std::size_t>(
        static_cast<std::size_t>(bytes[1] << 8U | bytes[2]), bytes.size() - kHeaderLength);
    const auto area = bytes.subspan(kHeaderLength, areaLength);
    const auto image = bytes.subspan(kHeaderLength + areaLength);
    const ContinuationReader read =
        [image](std::uint32_t lba, std::uint32_t offset,
                std::uint32_t length) -> std::optional<std::vector<std::uint8_t>> {
        // The start is computed in 64 bits so a large lba and offset cannot wrap. The two checks
        // keep start plus length within the image without underflowing the subtraction.
        const std::uint64_t start = std::uint64_t{lba} * iso::kSectorSize + offset;
        if (start > image.size() || length > image.size() - start) {
            return std::nullopt;
        }
        const auto piece = image.subspan(start, length);
        return std::vector<std::uint8_t>(piece.begin(), piece.end());
    };
    Check(DecodeRockRidge(area, skip, read));
}

std::vector<std::uint8_t> EncodeRockRidgeInput(std::uint8_t skip,
                                               std::span<const std::uint8_t> area,
                                               std::span<const std::uint8_t> image) {
    // The area length is written high byte first, the order ExerciseRockRidge reads it in.
    std::vector<std::uint8_t> input = {skip, static_cast<std::uint8_t>(area.size() >> 8U),
                                       static_cast<std::uint8_t>(area.size())};
    input.insert(input.end(), area.begin(), area.end());
    input.insert(input.end(), image.begin(), image.end());
    return input;
}

}  // namespace nerit::fuzz
