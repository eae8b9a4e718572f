// The transport of the access paths this platform lacks (the Windows driver and ASPI kinds):
// the kinds exist so that a drive record can name them, and every command sent along them is
// refused.
#pragma once

#include "drive/scsi_transport.h"

namespace nerit::drive {

class RefusingTransport final : public ScsiTransport {
  public:
    bool Execute(CDC_COMMAND& command) override;
};

}  // namespace nerit::drive
