// Burning an image onto a blank CD-R/RW as one data track in one session, and blanking a
// CD-RW: the two workers as jobs (cancel between two writes, progress in sectors). A burn ends
// with a result code of the program's table; its disc is ejected whatever the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/job.h"
#include "drive/cdc_drive.h"
#include "drive/mmc_constants.h"

namespace nerit::drive {

struct BurnSettings {
    std::string imagePath;
    // kB/s; the fastest the drive can when none was chosen.
    std::uint16_t writeSpeed = mmc::kFastestSpeed;
    bool testWrite = false;
    // Buffer underrun protection, for a drive that offers it.
    bool burnProof = false;
    // Read the disc back after the session is closed and compare it with the image.
    bool verify = false;
    // The most bytes one WRITE carries; whole sectors of it are used.
    std::uint32_t maxTransfer = kDefaultMaxTransfer;
};

// The phases a burn goes through, as its dialog and the command line tell them.
enum class BurnStage : std::uint8_t { kWriting, kClosingSession, kVerifying };

struct BurnResult {
    Outcome outcome;
    // The disc was read back and equals the image.
    bool verified = false;
    // The image's size in sectors, once known.
    std::uint32_t sectors = 0;
};

// The burn: checks the drive and disc as the dialog does, writes the image's logical sectors
// (with its system area where the file holds one, which containers otherwise read as zeros)
// from LBA 0 (progress in sectors written, then in sectors verified), closes the session and,
// when asked, verifies; ejects the disc at the end. Results: kSuccess, kFailed (the drive or
// the disc is not ready to burn, the drive refused the write parameters), kNotImageFile,
// kReadFailed, kNoDiskSpace, kDiscWriteFailed (a refused WRITE, with the sector and the
// drive's sense in the cause), kVerifyFailed (the first differing sectors in the cause) and
// kCancelled. stage, when given, is called on the job's thread as each phase begins.
BurnResult BurnThread(CDC_HANDLE1& drive, const BurnSettings& settings, const Job& job,
                      const std::function<void(BurnStage)>& stage = {});

// Minimal blanking of the CD-RW in drive; the drive answers when it is done. kFailed, with
// the drive's sense in the cause, when the drive cannot erase or refused it.
Outcome EraseThread(CDC_HANDLE1& drive);

}  // namespace nerit::drive
