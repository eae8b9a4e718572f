// The two readers of a data CD: a copy of the disc into an image file, and the export of its
// El Torito diskette image. Both run as jobs (cancel between chunks, progress in sectors) and
// end with one of the result codes the window and the command line show.
#pragma once

#include <cstdint>
#include <string>

#include "core/job.h"
#include "drive/cdc_drive.h"

namespace nerit::drive {

enum class CdImageCode : std::uint32_t {
    kSuccess = 0,
    kNoDisc = 1,
    kNoTrackInformation = 2,
    kAudioCd = 3,
    kSectorReadFailed = 4,
    kCannotCreateOutput = 5,
    kNotBootable = 6,
    kInvalidBootVolume = 7,
    // The output file could not be written whole (disk full, I/O error).
    kOutputWriteFailed = 8,
};

struct CdImageResult {
    CdImageCode code = CdImageCode::kSuccess;
    // The path and the system's reason where known.
    std::string cause;
    bool cancelled = false;

    bool Ok() const { return code == CdImageCode::kSuccess && !cancelled; }
};

// The message of a result code; "Failed to make ISO!" for 0 (a cancel) and unknown codes.
std::string CdImageMessage(std::uint32_t code);

CdImageResult MakeImageThread(CDC_HANDLE1& drive, const std::string& outputPath, const Job& job);
CdImageResult ExportBootThread(CDC_HANDLE1& drive, const std::string& outputPath, const Job& job);

}  // namespace nerit::drive
