/*
 * Resolves a DRIVE argument. A whole decimal number is an index into the drive list, which
 * OpenPathDrives opens first; any other text, such as a device path, goes to OpenDriveAt.
 */
#include "cli/drive_argument.h"

#include <charconv>

#include "drive/drive_layer.h"

namespace nerit::cli {

namespace {

bool ParseIndex(const std::string& text, std::size_t& index) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, index);
    return error == std::errc() && stop == end;
}

}  // namespace

drive::CDC_CDROM_INFO FindDrive(const std::string& text) {
    drive::StartDriveLayer();
    std::size_t index = 0;
    if (!ParseIndex(text, index)) {
        return drive::OpenDriveAt(text);
    }
    drive::DriveLayer& layer = drive::DriveLayer::Shared();
    layer.OpenPathDrives();
    // An index past the end of the list yields an entry with no handle, whose unusable reason
    // points to the drives command.
    if (index < layer.DriveList().size()) {
        return layer.DriveList()[index];
    }
    drive::CDC_CDROM_INFO missing;
    missing.path = text;
    missing.unusable = "no drive of that index (see neritiso-cli drives)";
    return missing;
}

}  // namespace nerit::cli
