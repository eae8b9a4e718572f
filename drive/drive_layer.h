// The process's list of optical drives and the state of the drive layer: set up once at
// start-up, the drives of the device path added while a drive dialog is open and removed when
// it closes. The window thread changes the list while no drive worker runs.
#pragma once

#include <string>
#include <vector>

#include "drive/cdc_drive.h"

namespace nerit::drive {

class DriveLayer {
  public:
    static DriveLayer& Shared();

    // Start-up: the legacy paths are absent here, so the layer is ready and the device path's
    // drives are found (and closed again by the caller).
    void InitDriveLayer();
    bool DriveLayerReady() const { return ready_; }
    // False, leaving info's handle to the caller, when a drive of the same name is listed.
    bool AddDrive(CdcAccessKind kind, CDC_CDROM_INFO info);
    // The device nodes (/dev/sr0 to /dev/sr31, or those NERITISO_DEVICE_PATHS names) and the
    // emulated drives NERITISO_EMULATED_DRIVES names, each asked its INQUIRY name. A node that
    // exists but cannot be opened is listed as unusable with what to do.
    void OpenPathDrives();
    void ClosePathDrives();
    const std::vector<CDC_CDROM_INFO>& DriveList() const { return drives_; }

  private:
    bool ready_ = false;
    std::vector<CDC_CDROM_INFO> drives_;
};

// Start-up's part of the drive layer, once per process: the layer made ready, the device
// path's drives found and closed again; the drive dialogs and commands open them when asked.
void StartDriveLayer();

// The drive at path, opened on its own (not listed): a device node through SG_IO, or a regular
// file as an emulated drive's disc. An unusable result says why.
CDC_CDROM_INFO OpenDriveAt(const std::string& path);

}  // namespace nerit::drive
