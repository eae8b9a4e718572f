// The El Torito data of a saved image (WriteBootCatalog): the boot catalog with every entry of
// the source's and the images it names, placed and written by the save, and the boot record
// that points at them.
#pragma once

#include <cstdint>
#include <span>

#include "core/result_code.h"

namespace nerit {

class NeritOuputControl;

// Places and writes the catalog and boot images and fills the boot record sector. An image
// that is a file of the tree is that file's data, written with the tree, which the catalog
// then points at (the output's moves say where it went).
ResultCode WriteBootCatalog(NeritOuputControl& out, std::span<std::uint8_t> bootRecord);
// The validation entry (32 bytes) with its checksum: its sixteen words sum to zero.
void FillValidationEntry(std::span<std::uint8_t> catalog);
// A bootable default entry (32 bytes) for a floppy image of the media type.
void FillDefaultEntry(std::span<std::uint8_t> entry, std::uint8_t mediaType,
                      std::uint32_t imageSector);

}  // namespace nerit
