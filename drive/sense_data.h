// The drive's sense data decoded into its sense key and additional sense code and qualifier,
// from either format a drive may answer in (fixed or descriptor), and the words that say what
// a sense means.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nerit::drive {

struct SenseData {
    // False when the bytes hold no sense data in a format we know (all zero after a clean
    // command, or a response code other than 70h to 73h).
    bool valid = false;
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
};

SenseData DecodeSense(std::span<const std::uint8_t> sense);

// True when the sense bytes report nothing: no sense key and, in the fixed format, none of the
// filemark, end-of-medium and length flags either.
bool SenseReportsNothing(std::span<const std::uint8_t> sense);

// "ILLEGAL REQUEST: INVALID COMMAND OPERATION CODE", or the key's words with the codes in
// hexadecimal when the pair is not in the table.
std::string SenseMessage(const SenseData& sense);

}  // namespace nerit::drive
