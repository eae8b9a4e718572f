// A boot image read from a floppy disk: the whole disk, sector by sector, into a file that
// the El Torito boot image loader accepts (1.2, 1.44 or 2.88 MB).
#pragma once

#include <string>

#include "core/job.h"

namespace nerit {

// Copies the disk in the drive at devicePath (see FloppyDevice) into output. The device's
// codes when it cannot be opened (kFailed) or holds no disk (kNoFloppyDisk); kUnknownFloppyMedia
// for a disk of another size, and no output then; kCannotCreateFloppyImage when output cannot
// be created or is the device; kReadFailed when a sector cannot be read; a failed write gives
// its code. Progress counts bytes. A cancel (kCancelled) or failure leaves the part copied so far.
Outcome ReadFloppyNt(const std::string& devicePath, const std::string& output, const Job& job);

}  // namespace nerit
