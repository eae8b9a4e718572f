// The footer a Nero image (.nrg) ends with, which points at the chunk list (cue, track and
// session records) behind the track data: whatever a container writes must end before it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/plain_file.h"

namespace nerit {

// "NERO" and a 32-bit, or "NER5" and a 64-bit, big-endian offset: where the chunk list begins;
// none when the file ends in no footer, or in one whose offset
// lies past the footer itself.
std::optional<std::uint64_t> NeroChunkListOffset(PlainFile& file);

}  // namespace nerit
