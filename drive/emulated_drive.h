// The emulated CD-R/RW writer: a transport that answers the multimedia commands the program
// sends from a disc state kept in a file, so that the program can be tried, and tested, without
// a drive. A write in one process is read by the next.
#pragma once

#include <memory>
#include <string>

#include "drive/scsi_transport.h"

namespace nerit::drive {

// The drive holding the disc whose state file is at path; none, with error set, when the file
// cannot be opened or is not a disc state file.
std::unique_ptr<ScsiTransport> OpenEmulatedDrive(const std::string& path, std::string& error);

}  // namespace nerit::drive
