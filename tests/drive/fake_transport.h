// A transport that stands in for a drive in the tests: it records every command it is given
// and answers each with the next scripted reply (data, sense bytes, status), or as a drive
// that accepted it without data once the script is used up.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "drive/cdc_drive.h"
#include "drive/scsi_transport.h"

namespace nerit::drive::test {

struct ScriptedReply {
    // False: the path could not deliver the command.
    bool delivered = true;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> sense;
    std::uint32_t status = kStatusCompleted;
};

struct SentCommand {
    std::vector<std::uint8_t> cdb;
    CdcDirection direction = CdcDirection::kToDrive;
    std::uint32_t dataLength = 0;
    std::uint32_t senseLength = 0;
    std::uint32_t timeout = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> dataOut;
};

struct TransportScript {
    std::deque<ScriptedReply> replies;
    std::vector<SentCommand> sent;
};

class FakeTransport final : public ScsiTransport {
  public:
    explicit FakeTransport(std::shared_ptr<TransportScript> script) : script_(std::move(script)) {}

    bool Execute(CDC_COMMAND& command) override;

  private:
    std::shared_ptr<TransportScript> script_;
};

// Fixed-format sense data with a key, code and qualifier.
std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

// A drive of the given kind reached through a fake transport, with the script it answers from.
struct FakeDrive {
    explicit FakeDrive(CdcAccessKind kind = CdcAccessKind::CDC_ACCESS_DEVICE);

    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    std::shared_ptr<CDC_HANDLE1> handle = std::make_shared<CDC_HANDLE1>();

    void Answer(ScriptedReply reply) { script->replies.push_back(std::move(reply)); }
    const std::vector<SentCommand>& Sent() const { return script->sent; }
};

// An INQUIRY reply naming the drive by its 24 identification bytes.
std::vector<std::uint8_t> InquiryReply(const std::string& vendorAndProduct);

}  // namespace nerit::drive::test
