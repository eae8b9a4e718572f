// The transport of an emulated drive: it answers each command from the disc state file it
// owns, as a CD-R or CD-RW writer would, with fixed-format sense data for what it refuses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "drive/emulated_disc.h"
#include "drive/emulated_sense.h"
#include "drive/emulated_write_parameters.h"
#include "drive/scsi_transport.h"

namespace nerit::drive {

class EmulatedDriveTransport : public ScsiTransport {
  public:
    explicit EmulatedDriveTransport(std::unique_ptr<EmulatedDisc> disc);

    bool Execute(CDC_COMMAND& command) override;

  private:
    SenseCode Answer(CDC_COMMAND& command);
    SenseCode AnswerWithMedium(CDC_COMMAND& command);
    SenseCode ModeSense(CDC_COMMAND& command);
    SenseCode ModeSelect(const CDC_COMMAND& command);
    SenseCode SetSpeed(const CDC_COMMAND& command);
    SenseCode ReadToc(CDC_COMMAND& command);
    SenseCode ReadSectors(CDC_COMMAND& command, std::uint32_t lba, std::uint32_t count,
                          bool audioAllowed);
    SenseCode ReadCd(CDC_COMMAND& command);
    SenseCode Write(const CDC_COMMAND& command);
    SenseCode StoreSectors(std::uint32_t lba, std::uint32_t count,
                           std::span<const std::uint8_t> data);
    SenseCode CloseTrackSession(const CDC_COMMAND& command);
    SenseCode Blank(const CDC_COMMAND& command);
    SenseCode Persist(bool sync);

    std::unique_ptr<EmulatedDisc> disc_;
    WriteParameters parameters_;
    std::uint16_t readSpeed_;
    std::uint16_t writeSpeed_;
    // Where the next write of a test write goes; none before its first write.
    std::optional<std::uint32_t> simulatedNext_;
    // The sectors of a write with a corrupt fault among them, as the disc gets them.
    std::vector<std::uint8_t> corrupted_;
    bool unitAttention_;
};

}  // namespace nerit::drive
