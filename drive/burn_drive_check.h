// What the burn dialog shows for the selected writer and its disc: which of its controls are
// on, the write speeds it offers and the line that tells the disc's state. Worked out from the
// drive's answers on whichever thread asks; the dialog applies it to its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/cdc_drive.h"
#include "drive/mmc_records.h"

namespace nerit::drive {

inline constexpr char kNoWriterDiscText[] = "No CD-R/RW disc in";
inline constexpr char kCdRwDiscText[] = "CD-RW disc in";
inline constexpr char kCdRDiscText[] = "CD-R disc in";
inline constexpr char kCdRwNotBlankText[] = "CD-RW disc in, but not blank";
inline constexpr char kNotBlankText[] = "The disc is not blank";
// The speed a multiple of "1X" (176 kB/s, the speed of audio) stands for in the speed list.
inline constexpr std::uint16_t kSingleSpeed = 176;

struct WriteSpeedItem {
    std::string text;     // "8X"
    std::uint16_t speed;  // kB/s
};

struct BurnDriveCheck {
    bool erase = false;
    bool burn = false;
    bool testWrite = false;
    bool burnProof = false;
    bool speedList = false;
    // The rebuilt speed list and its selection; none when the check ended before it, and
    // the list is then left as it was.
    std::optional<std::vector<WriteSpeedItem>> speeds;
    std::optional<std::size_t> speedSelection;
    std::string discText = kNoWriterDiscText;
    // Shown in red, else in blue.
    bool discProblem = true;
    // What the drive said on the way, for the burn that follows.
    CDC_CAPABILITIES capabilities;
    CDC_DISC_INFO disc;
};

struct BurnCheckInput {
    // The speed item selected before the list is rebuilt.
    std::optional<std::size_t> previousSpeed;
    bool imageChosen = false;
};

// The check for drive, none for no selection. Sends MODE SENSE, TEST UNIT READY and READ DISC
// INFORMATION; the caller makes sure no other thread talks to the drive meanwhile.
BurnDriveCheck CheckBurnDrive(CDC_HANDLE1* drive, const BurnCheckInput& input);

// One item per write speed descriptor in the drive's order; without descriptors every even
// multiple of 1X from 2X to the drive's maximum write speed.
std::vector<WriteSpeedItem> WriteSpeedItems(const CDC_CAPABILITIES& capabilities,
                                            const std::vector<CDC_WRITE_SPEED_DESC>& speeds);

// The selection of a rebuilt list of count items: none with no items or none before, the one
// before while it is inside the list, else the last.
std::optional<std::size_t> KeptSpeedSelection(std::optional<std::size_t> previous,
                                              std::size_t count);

}  // namespace nerit::drive
