// ISO to BIN: a plain ISO image (2048-byte sectors) turned into raw 2352-byte Mode 1 sectors,
// addressed from 00:02:00, with a cue sheet beside it for burning programs.
#pragma once

#include <string>

#include "core/job.h"

namespace nerit {

// Refuses with kNotImageFile a source that cannot be opened, and a destination or cue sheet
// that cannot be created, is the source, or (the cue sheet) is the destination; with
// kImageTooSmall a source whose length is not a whole number of sectors above the system area,
// whose sector 16 is no primary volume descriptor, or that comes up short while converting. A
// failed write gives its code. Progress counts sectors. The cue sheet is written only after a
// complete conversion; a cancel (kCancelled) or a failure leaves whole raw sectors in the
// destination.
Outcome ConvertIsoToBin(const std::string& source, const std::string& destination, const Job& job);

}  // namespace nerit
