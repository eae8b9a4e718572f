/*
 * Maps a numeric result code to the text shown for it. The array is indexed by code, in the same
 * order as CdImageCode, so 8 gives "Failed to write the output file". Code 0 (a cancel) and
 * anything from 9 up both fall back to the first entry.
 */
#include "drive/cd_image_jobs.h"

#include <array>

namespace nerit::drive {

std::string CdImageMessage(std::uint32_t code) {
    static constexpr std::array<const char*, 9> kMessages = {
        "Failed to make ISO!",
        "No CD in CD-ROM",
        "Can not read CD track information",
        "It's Audio CD",
        "Failed to Read CD Sector",
        "Can not create output file",
        "Not found boot volume,this is nonbootable CD!",
        "Unknown or Invalid boot volume",
        "Failed to write the output file",
    };
    return code < kMessages.size() ? kMessages[code] : kMessages[0];
}

}  // namespace nerit::drive
