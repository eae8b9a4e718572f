// Feeds untrusted bytes to the drive layer as a drive's answers: every reply decoder takes the
// bytes whole, then every command is sent to a drive whose replies, sense data and statuses
// are read in turn from the bytes. Shared by the fuzz target and its seed writer, which must
// agree on how the bytes are laid out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nerit::fuzz {

void ExerciseDriveReplies(std::span<const std::uint8_t> bytes);

// One answer as the harness reads it from the bytes: a control byte (bit 0 set: the path
// could not deliver the command; bits 1-7: the status, exclusive-or 1, so that 0 means
// completed), a big-endian 16-bit data length and the data, a sense length byte and the sense.
struct FuzzAnswer {
    bool delivered = true;
    std::uint8_t status = 1;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> sense;
};

std::vector<std::uint8_t> EncodeAnswers(const std::vector<FuzzAnswer>& answers);

}  // namespace nerit::fuzz
