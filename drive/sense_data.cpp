/*
 * Decodes the sense bytes that a transport copies into a command, in fixed or descriptor format,
 * into SenseData, and turns the key and codes into text from two tables. DecodeSense and
 * SenseReportsNothing both choose the format from the response code in byte 0, with the top bit
 * masked off. SenseMessage works only on an already decoded SenseData and never looks at the raw
 * bytes.
 */
#include "drive/sense_data.h"

#include <array>
#include <cstdio>

#include "core/byte_reader.h"
#include "drive/mmc_constants.h"

namespace nerit::drive {

namespace {

// Bit 7 of byte 0 is dropped so the format test sees only the response code; in the fixed format
// that bit is the VALID flag.
constexpr std::uint8_t kResponseCodeMask = 0x7F;
constexpr std::uint8_t kSenseKeyMask = 0x0F;
// Fixed format: the key and its flags at byte 2, the codes at bytes 12 and 13.
constexpr std::size_t kFixedKeyOffset = 2;
constexpr std::size_t kFixedAscOffset = 12;
constexpr std::size_t kFixedAscqOffset = 13;
// Descriptor format: key, code and qualifier at bytes 1 to 3.
constexpr std::size_t kDescriptorKeyOffset = 1;
constexpr std::size_t kDescriptorAscOffset = 2;
constexpr std::size_t kDescriptorAscqOffset = 3;

bool IsDescriptorFormat(std::uint8_t responseCode) {
    return responseCode == mmc::kSenseDescriptorCurrent ||
           responseCode == mmc::kSenseDescriptorDeferred;
}

bool IsFixedFormat(std::uint8_t responseCode) {
    return responseCode == mmc::kSenseFixedCurrent || responseCode == mmc::kSenseFixedDeferred;
}

// Indexed by the key masked to four bits, so the 16 entries cover every value a key can take.
constexpr std::array<const char*, 16> kKeyNames = {
    "NO SENSE",       "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",
    "HARDWARE ERROR", "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT",
    "BLANK CHECK",    "VENDOR SPECIFIC", "COPY ABORTED",   "ABORTED COMMAND",
    "RESERVED",       "VOLUME OVERFLOW", "MISCOMPARE",     "RESERVED",
};

// An entry whose qualifier is kAnyQualifier stands for every qualifier of its code.
constexpr int kAnyQualifier = -1;

// ascq is an int rather than a byte so it can hold kAnyQualifier, which no real qualifier byte can
// equal.
struct AscText {
    std::uint8_t asc;
    int ascq;
    const char* text;
};

// Searched in order and the first match wins, so each exact qualifier of a code must come before
// that code's kAnyQualifier entry; e.g. 3Ah/01h finds "TRAY CLOSED" before the catch-all "MEDIUM
// NOT PRESENT".
constexpr std::array kAscTexts = {
    AscText{0x00, 0x00, "NO ADDITIONAL SENSE INFORMATION"},
    AscText{0x04, 0x01, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    AscText{0x04, 0x04, "LOGICAL UNIT NOT READY, FORMAT IN PROGRESS"},
    AscText{0x04, 0x07, "LOGICAL UNIT NOT READY, OPERATION IN PROGRESS"},
    AscText{0x04, 0x08, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"},
    AscText{0x04, kAnyQualifier, "LOGICAL UNIT NOT READY"},
    AscText{0x0C, kAnyQualifier, "WRITE ERROR"},
    AscText{0x11, kAnyQualifier, "UNRECOVERED READ ERROR"},
    AscText{0x15, kAnyQualifier, "POSITIONING ERROR"},
    AscText{0x1A, 0x00, "PARAMETER LIST LENGTH ERROR"},
    AscText{0x20, 0x00, "INVALID COMMAND OPERATION CODE"},
    AscText{0x21, 0x00, "LOGICAL BLOCK ADDRESS OUT OF RANGE"},
    AscText{0x21, 0x02, "INVALID ADDRESS FOR WRITE"},
    AscText{0x24, 0x00, "INVALID FIELD IN CDB"},
    AscText{0x26, 0x00, "INVALID FIELD IN PARAMETER LIST"},
    AscText{0x27, 0x00, "WRITE PROTECTED"},
    AscText{0x28, 0x00, "NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED"},
    AscText{0x29, kAnyQualifier, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    AscText{0x2A, kAnyQualifier, "PARAMETERS CHANGED"},
    AscText{0x2C, 0x00, "COMMAND SEQUENCE ERROR"},
    AscText{0x30, 0x05, "CANNOT WRITE MEDIUM, INCOMPATIBLE FORMAT"},
    AscText{0x30, kAnyQualifier, "INCOMPATIBLE MEDIUM INSTALLED"},
    AscText{0x3A, 0x01, "MEDIUM NOT PRESENT, TRAY CLOSED"},
    AscText{0x3A, 0x02, "MEDIUM NOT PRESENT, TRAY OPEN"},
    AscText{0x3A, kAnyQualifier, "MEDIUM NOT PRESENT"},
    AscText{0x53, 0x02, "MEDIUM REMOVAL PREVENTED"},
    AscText{0x63, 0x00, "END OF USER AREA ENCOUNTERED ON THIS TRACK"},
    AscText{0x64, 0x00, "ILLEGAL MODE FOR THIS TRACK"},
    AscText{0x72, kAnyQualifier, "SESSION FIXATION ERROR"},
    AscText{0x73, kAnyQualifier, "CD CONTROL ERROR"},
};

const char* FindAscText(std::uint8_t asc, std::uint8_t ascq) {
    for (const AscText& entry : kAscTexts) {
        if (entry.asc == asc && (entry.ascq == ascq || entry.ascq == kAnyQualifier)) {
            return entry.text;
        }
    }
    // Null tells SenseMessage to fall back to printing the codes in hexadecimal.
    return nullptr;
}

}  // namespace

SenseData DecodeSense(std::span<const std::uint8_t> sense) {
    const ByteReader reader(sense);
    const std::uint8_t responseCode = reader.Read711(0) & kResponseCodeMask;
    // In both formats the key byte is masked to four bits, since the upper bits of that byte carry
    // flags rather than the key.
    if (IsDescriptorFormat(responseCode)) {
        return {true,
                static_cast<std::uint8_t>(reader.Read711(kDescriptorKeyOffset) & kSenseKeyMask),
                reader.Read711(kDescriptorAscOffset), reader.Read711(kDescriptorAscqOffset)};
    }
    if (IsFixedFormat(responseCode)) {
        return {true, static_cast<std::uint8_t>(reader.Read711(kFixedKeyOffset) & kSenseKeyMask),
                reader.Read711(kFixedAscOffset), reader.Read711(kFixedAscqOffset)};
    }
    // Any other response code, including 0 from all-zero bytes, gives valid false with zero key
    // and codes.
    return {};
}

bool SenseReportsNothing(std::span<const std::uint8_t> sense) {
    const ByteReader reader(sense);
    if (IsDescriptorFormat(reader.Read711(0) & kResponseCodeMask)) {
        return (reader.Read711(kDescriptorKeyOffset) & kSenseKeyMask) == mmc::kNoSense;
    }
    // Every response code that is not the descriptor format, unknown ones included, is read as
    // fixed: the whole of byte 2 must be zero, so a set flag alone counts as a report.
    return reader.Read711(kFixedKeyOffset) == 0;
}

std::string SenseMessage(const SenseData& sense) {
    // Masked again so a SenseData built by hand with a key above 15 still indexes within the
    // table.
    std::string message = kKeyNames[sense.key & kSenseKeyMask];
    if (const char* text = FindAscText(sense.asc, sense.ascq)) {
        return message + ": " + text;
    }
    std::array<char, 32> codes{};
    // E.g. key 3 with ASC 5Dh and ASCQ 00h gives "MEDIUM ERROR: ASC 5Dh ASCQ 00h"; each byte
    // prints as at most two hex digits, so the text fits the 32-char buffer.
    std::snprintf(codes.data(), codes.size(), ": ASC %02Xh ASCQ %02Xh", sense.asc, sense.ascq);
    return message + codes.data();
}

}  // namespace nerit::drive
