// How a newly found drive is named: its INQUIRY vendor and product identification, or
// "Unknown CD-ROM Driver" when it does not answer.
#pragma once

#include <string>

#include "drive/scsi_transport.h"

namespace nerit::drive {

std::string InquireDriveName(ScsiTransport& transport);

}  // namespace nerit::drive
