/*
 * Records each command a drive would receive and answers it from a queue of scripted replies.
 * FakeDrive and its FakeTransport share one TransportScript, so replies queued with Answer are
 * taken by Execute in order, and Sent reads the log that Execute fills. FixedSense and
 * InquiryReply build the bytes for those replies.
 */
#include "tests/drive/fake_transport.h"

#include <algorithm>
#include <string>

namespace nerit::drive::test {

bool FakeTransport::Execute(CDC_COMMAND& command) {
    SentCommand sent;
    // Only the first cdbLength bytes are kept, so tests compare against the command as it was
    // issued.
    sent.cdb.assign(command.cdb.begin(), command.cdb.begin() + command.cdbLength);
    sent.direction = command.direction;
    sent.dataLength = command.DataLength();
    sent.senseLength = command.senseLength;
    sent.timeout = command.timeout;
    sent.size = command.size;
    sent.dataOut.assign(command.dataOut.begin(), command.dataOut.end());
    script_->sent.push_back(std::move(sent));

    // When the queue is empty, the default reply applies: delivered, with no data, no sense and a
    // completed status.
    ScriptedReply reply;
    if (!script_->replies.empty()) {
        reply = std::move(script_->replies.front());
        script_->replies.pop_front();
    }
    if (!reply.delivered) {
        return false;
    }
    // Copies at most what the caller's buffer holds, and bytes past the end of the reply are left
    // as they were.
    const std::size_t data = std::min(reply.data.size(), command.dataIn.size());
    std::copy_n(reply.data.begin(), data, command.dataIn.begin());
    const std::size_t sense = std::min<std::size_t>(reply.sense.size(), command.senseLength);
    std::copy_n(reply.sense.begin(), sense, command.sense.begin());
    command.status = reply.status;
    return true;
}

std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    std::vector<std::uint8_t> sense(kSenseBytes);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

FakeDrive::FakeDrive(CdcAccessKind kind) {
    handle->kind = kind;
    handle->transport = std::make_unique<FakeTransport>(script);
}

std::vector<std::uint8_t> InquiryReply(const std::string& vendorAndProduct) {
    std::vector<std::uint8_t> reply(96);
    reply[0] = 0x05;
    std::copy(vendorAndProduct.begin(), vendorAndProduct.end(), reply.begin() + 8);
    return reply;
}

}  // namespace nerit::drive::test
