// Decoders of the drives' replies to the multimedia commands: the INQUIRY name, the
// capabilities mode page with its write speed descriptors, the disc information and the passes
// of the track table. A reply is untrusted: every field is read with bounds, and nothing
// outside the reply is taken.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drive/mmc_records.h"

namespace nerit::drive {

// The vendor and product identification (INQUIRY bytes 8 to 31) as the drive pads them, up to
// the first zero byte.
std::string DecodeInquiryName(std::span<const std::uint8_t> reply);

// A MODE SENSE(10) reply of the capabilities page; false when the page starts outside the
// reply or is another page.
bool DecodeCapabilities(std::span<const std::uint8_t> reply, CDC_CAPABILITIES& capabilities);
// The write speed descriptors of the same reply, in the drive's order, as many as lie within
// it; nothing when the page is too short to carry them.
void DecodeWriteSpeeds(std::span<const std::uint8_t> reply,
                       std::vector<CDC_WRITE_SPEED_DESC>& speeds);

// False when the reply's length field is 0.
bool DecodeDiscInformation(std::span<const std::uint8_t> reply, CDC_DISC_INFO& info);

// READ TOC format 0 in LBA: the first and last track and one entry per track (the lead-out
// not taken), as many as lie within the reply.
void DecodeTocLba(std::span<const std::uint8_t> reply, std::uint8_t& firstTrack,
                  std::uint8_t& lastTrack, std::vector<CDC_TOC_DESC>& tracks);
// The same in MSF: fills the start of each entry the LBA pass made.
void DecodeTocMsf(std::span<const std::uint8_t> reply, std::vector<CDC_TOC_DESC>& tracks);

}  // namespace nerit::drive
