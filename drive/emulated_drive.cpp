/*
 * Opens the disc state file and wraps the disc in an emulated drive transport; on failure returns
 * null with Open's error left set.
 */
#include "drive/emulated_drive.h"

#include "drive/emulated_disc.h"
#include "drive/emulated_drive_transport.h"

namespace nerit::drive {

std::unique_ptr<ScsiTransport> OpenEmulatedDrive(const std::string& path, std::string& error) {
    std::unique_ptr<EmulatedDisc> disc = EmulatedDisc::Open(path, error);
    if (!disc) {
        return nullptr;
    }
    return std::make_unique<EmulatedDriveTransport>(std::move(disc));
}

}  // namespace nerit::drive
