// Conversion to ISO: the logical sectors of a BIN image, or of any image the containers read
// (raw or plain sectors, behind a header or with a measured stride), written as a plain ISO
// image whose system area (sectors 0 to 15) is zero.
#pragma once

#include <string>

#include "core/job.h"
#include "core/sector_source.h"

namespace nerit {

// The user data of every raw 2352-byte sector of a BIN image, taken where the primary volume
// descriptor's lies (16 bytes in for Mode 1, 24 for Mode 2 Form 1). kNotImageFile when the
// source cannot be opened or the destination cannot be created (or is the source);
// kNoSourceVolume when the source holds no primary volume descriptor.
Outcome ConvertBinToIso(const std::string& source, const std::string& destination, const Job& job);

// The logical sectors of an image read through the container its name chooses, opened for
// reading only. kNotImageFile when the source cannot be opened or recognised or the
// destination cannot be created (or is the source).
Outcome ConvertAnyToIso(const std::string& source, const std::string& destination, const Job& job);

// The logical sectors of an image already open as source (a disc in a drive); the file open at
// sourceDescriptor (the drive's node, the emulated disc's file) is never the destination.
Outcome ConvertSourceToIso(SectorSource& source, int sourceDescriptor,
                           const std::string& destination, const Job& job);

// Both: a last sector that the source holds only in part is filled up with zeros; a read that
// comes up short before the end of the source is kReadFailed; a failed write gives its code.
// Progress counts sectors. A cancel (kCancelled) or failure leaves the sectors written so far.

}  // namespace nerit
