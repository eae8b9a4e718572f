// The emulated CD-R/RW writer: a transport that answers the multimedia commands the program
// sends from a disc state kept in a file, so that the program can be tried, and tested, without
// a drive. A write in one process is read by the next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drive/scsi_transport.h"

namespace nerit::drive {

// The most bytes one command carries to or from an emulated drive: as much as a drive on a
// host bus of today takes, so that a burn streams in few commands.
inline constexpr std::uint32_t kEmulatedMaxTransfer = 1U << 20;

// The drive holding the disc whose state file is at path; none, with error set, when the file
// cannot be opened or is not a disc state file.
std::unique_ptr<ScsiTransport> OpenEmulatedDrive(const std::string& path, std::string& error);

}  // namespace nerit::drive
