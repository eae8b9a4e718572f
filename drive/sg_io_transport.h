// The Linux device path: commands carried to a drive's node (/dev/sr0 and the like) with the
// SG_IO request of the SCSI generic interface. The transport owns the node's descriptor.
#pragma once

#include <memory>
#include <string>

#include "drive/scsi_transport.h"
#include "platform/unique_fd.h"

namespace nerit::drive {

class SgIoTransport final : public ScsiTransport {
  public:
    // The transport of the node at path, opened for reading and writing, or for reading alone
    // where writing is refused (reading a disc still works then); none, with the open's errno
    // in error, when the node cannot be opened at all.
    static std::unique_ptr<SgIoTransport> Open(const std::string& path, int& error);

    bool Execute(CDC_COMMAND& command) override;

  private:
    explicit SgIoTransport(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}

    UniqueFd descriptor_;
};

}  // namespace nerit::drive
