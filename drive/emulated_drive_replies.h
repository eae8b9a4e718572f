// The data an emulated drive answers with, made from its disc's state: INQUIRY data, the
// capabilities mode page, disc information, the table of contents and the capacity.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "drive/emulated_disc_state.h"

namespace nerit::drive {

// kB/s: 40x down to 8x, the fastest first, as the capabilities page lists them.
inline constexpr std::array<std::uint16_t, 5> kEmulatedWriteSpeeds = {7056, 5644, 4234, 2822, 1411};
inline constexpr std::uint16_t kEmulatedMaxReadSpeed = 7056;

std::vector<std::uint8_t> InquiryReply(EmulatedDriveKind drive);
// The write speeds of the writer, the fastest first: those of kEmulatedWriteSpeeds up to its
// maximum, which leads them.
std::vector<std::uint16_t> WriterSpeeds(const EmulatedWriterFeatures& writer);
// The mode parameter header (no block descriptor) and page 2Ah.
std::vector<std::uint8_t> CapabilitiesReply(EmulatedDriveKind drive,
                                            const EmulatedWriterFeatures& writer,
                                            std::uint16_t readSpeed, std::uint16_t writeSpeed);
std::vector<std::uint8_t> DiscInformationReply(const EmulatedDiscState& state);
// Format 0 from startTrack on, with the lead-out; none when no track is that far on.
std::optional<std::vector<std::uint8_t>> TocReply(const EmulatedDiscState& state, bool msf,
                                                  std::uint8_t startTrack);
// Format 1: the first track of the last session. None on a disc without tracks.
std::optional<std::vector<std::uint8_t>> SessionInfoReply(const EmulatedDiscState& state, bool msf);
std::vector<std::uint8_t> CapacityReply(const EmulatedDiscState& state);

}  // namespace nerit::drive
