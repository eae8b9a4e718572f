// Images as raw sectors made with the project's own encoders, and a Nero image's chunk list and
// footer behind them; tests have the independent checker judge such fixtures before use.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/cd_sector_layout.h"
#include "tests/support/image_builder.h"

namespace nerit::test {

// Frames from 00:00:00 to 00:02:00, where a data track's addresses start.
inline constexpr std::uint32_t kTrackStartFrame = 150;

// Every 2048 bytes of the image, system area included, as a Mode 1 sector; sector 0 at
// firstFrame.
Bytes Mode1Sectors(std::span<const std::uint8_t> image,
                   std::uint32_t firstFrame = kTrackStartFrame);

using SubheaderOf = std::function<cd::Subheader(std::uint32_t sector)>;
inline cd::Subheader PlainSubheader(std::uint32_t /*sector*/) {
    return cd::kForm1DataSubheader;
}
// The same as Mode 2 Form 1 sectors, each with the subheader subheaderOf gives it.
Bytes Mode2Form1Sectors(std::span<const std::uint8_t> image,
                        const SubheaderOf& subheaderOf = PlainSubheader,
                        std::uint32_t firstFrame = kTrackStartFrame);
// Turns sector `sector` of Mode 2 sectors into a valid Form 2 one (its EDC left out, which
// the form allows), keeping its bytes at 24 on.
void MakeForm2(Bytes& raw, std::uint32_t sector);

// Every 2048 bytes of the image as a Mode 2 sector of 2336 bytes without sync and header (a
// Form 1 data subheader twice, the user data, zeros), as a Video CD's Nero image holds them.
Bytes Mode2SectorsWithoutSync(std::span<const std::uint8_t> image);

// Sector data followed by a small chunk list and the footer that points at it: the newer
// kind ("NER5", 64-bit offset) or the older one ("NERO", 32-bit).
Bytes WithNeroFooter(Bytes sectors, bool newer);

}  // namespace nerit::test
