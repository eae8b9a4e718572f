// What a no emulation boot image may hold about its own place on the disc, rewritten when a
// save moves it: the boot information table and GRUB's address of itself.
#pragma once

#include <cstdint>
#include <span>

namespace nerit {

// image holds the boot image's first bytes (all of them for the table's checksum to be
// checked). A table counts when it names the primary descriptor at sector 16, the image at
// oldLba, a length within image and the checksum of the words from byte 64 to that length;
// GRUB's address when it equals oldLba's. Returns whether either was rewritten for newLba.
bool PatchBootImagePlace(std::span<std::uint8_t> image, std::uint32_t oldLba, std::uint32_t newLba);

}  // namespace nerit
