#include "cli/drive_startup.h"

#include "drive/drive_layer.h"

namespace nerit::cli {

void StartDriveLayer() {
    drive::DriveLayer& layer = drive::DriveLayer::Shared();
    if (layer.DriveLayerReady()) {
        return;
    }
    // Start-up finds the device path's drives and closes them again, as the window's does.
    layer.InitDriveLayer();
    layer.ClosePathDrives();
}

}  // namespace nerit::cli
