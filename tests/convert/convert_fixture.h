// What the conversion tests share: source volumes made at test time, running a worker with a
// cancel raised part way, whole-file reads, and the independent raw sector checker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/job.h"
#include "tests/support/file_contents.h"
#include "tests/support/image_builder.h"

namespace nerit::test {

using ConvertFunction = Outcome (*)(const std::string& source, const std::string& destination,
                                    const Job& job);

// A plain ISO volume of `sectors` sectors: primary descriptor at 16, terminator, an empty root,
// then bytes that differ from sector to sector; its system area is not zero, so that what a
// conversion makes of it shows.
Bytes VolumeImage(std::uint32_t sectors);

// A small real volume with a few files and folders, made by genisoimage at `path`; false when
// genisoimage fails.
bool MakeGenisoimageVolume(const std::string& folder, const std::string& path);

// Runs a worker on this thread. With cancelAt, the job is cancelled as soon as progress reports
// that position or beyond.
Outcome RunWorker(ConvertFunction convert, const std::string& source,
                  const std::string& destination,
                  std::optional<std::uint64_t> cancelAt = std::nullopt);

struct SectorCheck {
    int status = -1;
    std::string summary;  // the checker's last line, "N sectors checked, M bad"
    std::string report;   // all it printed
};

// The independent ECMA-130 checker over a raw Mode 1 file, with more of its options.
SectorCheck CheckRawSectors(const std::string& bin, const std::string& options = "");

}  // namespace nerit::test
