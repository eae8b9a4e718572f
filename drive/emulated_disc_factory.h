// The discs an emulated drive can be given: an empty drive, blank and closed recordable discs,
// and pressed data, two-session, audio and mixed-mode discs made from images.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/emulated_disc_state.h"

namespace nerit::drive {

enum class EmulatedDiscKind { kEmpty, kCdR, kCdRw, kClosedCdR, kData, kTwoSession, kAudio, kMixed };

// 79:59:74, the last address of an 80-minute disc.
inline constexpr std::uint32_t kDefaultBlankSectors = 359849;
// Each audio track of the audio and mixed-mode discs: four seconds, the shortest a track may be.
inline constexpr std::uint32_t kAudioTrackSectors = 300;

struct EmulatedDiscRecipe {
    EmulatedDiscKind kind = EmulatedDiscKind::kEmpty;
    // The data track's image (any container); the second session's for a two-session disc,
    // made to start at the second track's address.
    std::string image;
    std::string secondImage;
    // The capacity of a blank or closed recordable disc.
    std::uint32_t sectors = kDefaultBlankSectors;
    std::vector<EmulatedFault> faults;
    EmulatedWriterFeatures writer;
};

// "empty", "cdr", "cdrw", "closed-cdr", "data", "two-session", "audio", "mixed".
std::optional<EmulatedDiscKind> EmulatedDiscKindNamed(std::string_view name);
// "unreadable=LBA", "write-error=LBA", "corrupt=LBA", "not-ready", "unit-attention".
std::optional<EmulatedFault> EmulatedFaultNamed(std::string_view text);
// "no-test-write", "no-speed-list", "no-burn-proof", "max-write=KBPS" and "real-time", joined
// by commas,
// over the full set; none when a feature is unknown.
std::optional<EmulatedWriterFeatures> EmulatedWriterNamed(std::string_view text);
// Whether the kind needs an image, and a second one.
bool NeedsImage(EmulatedDiscKind kind);
bool NeedsSecondImage(EmulatedDiscKind kind);

// Writes the disc state file at path; false with error set (the image that could not be
// read, or the file that could not be written).
bool MakeEmulatedDisc(const std::string& path, const EmulatedDiscRecipe& recipe,
                      std::string& error);

}  // namespace nerit::drive
