// A drive as the drive layer knows it: how it is reached (its access record, which owns the
// path's transport) and how it is shown (the name from its INQUIRY data, the path it was found
// at, and, for a drive that exists but cannot be used, why and what to do).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drive/scsi_transport.h"
#include "drive/sense_data.h"

namespace nerit::drive {

enum class CdcAccessKind : std::uint32_t {
    CDC_ACCESS_DRIVER = 0,
    CDC_ACCESS_DEVICE = 1,
    CDC_ACCESS_ASPI = 2,
};

// The bytes of INQUIRY data that name a drive: vendor (8) and product (16) identification.
inline constexpr std::size_t kDriveNameBytes = 24;
inline constexpr std::uint32_t kDefaultMaxTransfer = 65536;
inline constexpr char kUnknownDriveName[] = "Unknown CD-ROM Driver";

struct CDC_HANDLE1 {
    CdcAccessKind kind = CdcAccessKind::CDC_ACCESS_DEVICE;
    // None for a drive that is listed but cannot be used.
    std::unique_ptr<ScsiTransport> transport;
    // Set when the drive refused READ CD as an unknown command (QEMU's SCSI CD does): its
    // sectors are then read with READ(10) without asking again.
    bool readCdRefused = false;
    // What the drive answered the last delivered command with: a command whose verdict does
    // not look at the sense leaves it here for a caller that does.
    SenseData lastSense;
};

struct CDC_CDROM_INFO {
    // Shared by the list's entry and the copies the dialogs take.
    std::shared_ptr<CDC_HANDLE1> handle;
    std::uint32_t maxTransfer = kDefaultMaxTransfer;
    // At most 64 bytes; the INQUIRY vendor and product identification as the drive pads them.
    std::string name;
    // The device node (/dev/sr0) or the emulated disc's state file.
    std::string path;
    // Empty for a usable drive; else why it cannot be used and what to do about it.
    std::string unusable;

    bool Usable() const { return unusable.empty() && handle != nullptr; }
};

}  // namespace nerit::drive
