// How the drive commands of neritiso-cli find the drive a DRIVE argument names.
#pragma once

#include <string>

#include "drive/cdc_drive.h"

namespace nerit::cli {

// DRIVE as an index of `drives`, or a device node or disc state file opened on its own. A
// missing index gives a drive without a handle, with the reason in `unusable`. Starts the
// drive layer first.
drive::CDC_CDROM_INFO FindDrive(const std::string& text);

}  // namespace nerit::cli
