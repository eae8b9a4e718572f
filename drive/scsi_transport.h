// One access path's way of carrying a command to a drive (SG_IO on a device node, the emulated
// writer, or a path this platform lacks): it checks what it needs, delivers the command and
// fills the sense bytes and the completion status. Whether the drive accepted the command is
// judged by each command, never here.
#pragma once

#include "drive/cdc_command.h"

namespace nerit::drive {

class ScsiTransport {
  public:
    ScsiTransport() = default;
    virtual ~ScsiTransport() = default;
    ScsiTransport(const ScsiTransport&) = delete;
    ScsiTransport& operator=(const ScsiTransport&) = delete;

    // False when the command could not be delivered or did not complete; true with the sense
    // bytes copied (senseLength of them) and status set otherwise.
    virtual bool Execute(CDC_COMMAND& command) = 0;
};

}  // namespace nerit::drive
