/*
 * Names a drive by sending it a 6-byte INQUIRY and decoding the vendor and product identification
 * from the reply.
 */
#include "drive/drive_inquiry.h"

#include <array>

#include "core/byte_writer.h"
#include "drive/cdc_drive.h"
#include "drive/mmc_constants.h"
#include "drive/mmc_replies.h"
#include "drive/sense_data.h"

namespace nerit::drive {

std::string InquireDriveName(ScsiTransport& transport) {
    std::array<std::uint8_t, mmc::kInquiryReplyBytes> reply{};
    CDC_COMMAND command;
    command.direction = CdcDirection::kFromDrive;
    command.cdbLength = mmc::kCdb6;
    command.cdb[0] = mmc::kInquiry;
    // The allocation length goes in byte 4 of the 6-byte CDB.
    ByteWriter(command.cdb).Write711(4, mmc::kInquiryAllocationLength);
    command.dataIn = reply;
    command.senseLength = kSenseBytes;
    // Either a failed command or sense data that reports a condition gives the fixed unknown name
    // instead of decoding a reply that may be incomplete.
    if (!transport.Execute(command) ||
        !SenseReportsNothing(std::span(command.sense).first(command.senseLength))) {
        return kUnknownDriveName;
    }
    return DecodeInquiryName(reply);
}

}  // namespace nerit::drive
