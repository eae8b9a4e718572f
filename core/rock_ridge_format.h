// The constants of the System Use Sharing Protocol (SUSP 1.12) and the Rock Ridge Interchange
// Protocol (RRIP 1.09 and 1.12): entry signatures, their lengths, field offsets and flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nerit::susp {

// Every entry: two signature characters, its length (header included) and a version.
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kSignatureLength = 2;
inline constexpr std::size_t kLength = 2;
inline constexpr std::size_t kVersion = 3;
inline constexpr std::size_t kHeaderLength = 4;

// SP: the protocol's marker in the root's own record, with the bytes every System Use area
// skips before its entries.
inline constexpr std::string_view kSp = "SP";
inline constexpr std::size_t kSpCheck = 4;
inline constexpr std::uint8_t kSpCheckFirst = 0xBE;
inline constexpr std::uint8_t kSpCheckSecond = 0xEF;
inline constexpr std::size_t kSpSkip = 6;
inline constexpr std::size_t kSpLength = 7;

// ST: the end of the entries of an area.
inline constexpr std::string_view kSt = "ST";

// CE: where the entries go on: block, offset in it and length, each in both byte orders.
inline constexpr std::string_view kCe = "CE";
inline constexpr std::size_t kCeBlock = 4;
inline constexpr std::size_t kCeOffset = 12;
inline constexpr std::size_t kCeAreaLength = 20;
inline constexpr std::size_t kCeLength = 28;

// ER: an extension in use, named by an identifier of its own length.
inline constexpr std::string_view kEr = "ER";
inline constexpr std::size_t kErIdLength = 4;
inline constexpr std::size_t kErId = 8;
// The identifiers Rock Ridge is declared with, old and new.
inline constexpr std::array<std::string_view, 3> kRockRidgeIds = {"RRIP_1991A", "IEEE_P1282",
                                                                  "IEEE_1282"};

// What the ER a save writes says of Rock Ridge (RRIP 1.09). Readers go by the identifier
// alone; the other two texts are free.
inline constexpr std::size_t kErDescriptorLength = 5;
inline constexpr std::size_t kErSourceLength = 6;
inline constexpr std::size_t kErVersion = 7;
inline constexpr std::string_view kRockRidgeId = "RRIP_1991A";
inline constexpr std::string_view kRockRidgeDescriptor =
    "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
inline constexpr std::string_view kRockRidgeSource =
    "THE ROCK RIDGE INTERCHANGE PROTOCOL IS PUBLISHED AS IEEE P1282.  SEE THE PUBLISHER "
    "IDENTIFIER IN THE PRIMARY VOLUME DESCRIPTOR FOR WHO MADE THIS DISC.";
inline constexpr std::uint8_t kEntryVersion = 1;
// The longest entry a length byte can give.
inline constexpr std::size_t kMaxEntryLength = 255;

// Bounds on what one record's entries may pull in through CE.
inline constexpr std::size_t kMaxContinuationAreas = 32;
inline constexpr std::size_t kMaxContinuationBytes = 64 * 1024;

}  // namespace nerit::susp

namespace nerit::rrip {

inline constexpr std::string_view kPx = "PX";  // POSIX attributes
inline constexpr std::string_view kPn = "PN";  // device numbers
inline constexpr std::string_view kSl = "SL";  // symbolic link
inline constexpr std::string_view kNm = "NM";  // alternate name
inline constexpr std::string_view kCl = "CL";  // child link
inline constexpr std::string_view kPl = "PL";  // parent link
inline constexpr std::string_view kRe = "RE";  // relocated directory
inline constexpr std::string_view kTf = "TF";  // time stamps
inline constexpr std::string_view kRr = "RR";  // the old list of fields present, not read

// PX: mode, links, owner, group; the serial number only in the 44-byte form.
inline constexpr std::size_t kPxMode = 4;
inline constexpr std::size_t kPxLinks = 12;
inline constexpr std::size_t kPxUid = 20;
inline constexpr std::size_t kPxGid = 28;
inline constexpr std::size_t kPxSerial = 36;
inline constexpr std::size_t kPxShortLength = 36;
inline constexpr std::size_t kPxLongLength = 44;

// PN: the device number's high and low halves.
inline constexpr std::size_t kPnHigh = 4;
inline constexpr std::size_t kPnLow = 12;
inline constexpr std::size_t kPnLength = 20;

// CL and PL: a directory's block.
inline constexpr std::size_t kLinkBlock = 4;
inline constexpr std::size_t kLinkLength = 12;

// NM and SL: a flags byte, then the name text or the link's components.
inline constexpr std::size_t kFlags = 4;
inline constexpr std::size_t kContent = 5;
inline constexpr std::uint8_t kNmContinue = 0x01;
inline constexpr std::uint8_t kNmCurrent = 0x02;
inline constexpr std::uint8_t kNmParent = 0x04;
inline constexpr std::uint8_t kSlContinue = 0x01;

// SL component: flags, length, text.
inline constexpr std::size_t kComponentFlags = 0;
inline constexpr std::size_t kComponentLength = 1;
inline constexpr std::size_t kComponentHeaderLength = 2;
inline constexpr std::uint8_t kComponentContinue = 0x01;
inline constexpr std::uint8_t kComponentCurrent = 0x02;
inline constexpr std::uint8_t kComponentParent = 0x04;
inline constexpr std::uint8_t kComponentRoot = 0x08;

// TF: a flags byte saying which times follow, in this order, each in the 7-byte form of a
// directory record or, with kTfLongForm, the 17-byte form of a volume descriptor.
inline constexpr std::size_t kTfTimes = 5;
inline constexpr std::uint8_t kTfLongForm = 0x80;
inline constexpr std::size_t kShortTimeLength = 7;
inline constexpr std::size_t kLongTimeLength = 17;
inline constexpr std::size_t kTimeKinds = 7;
inline constexpr std::uint8_t kTfModify = 0x02;
inline constexpr std::uint8_t kTfAccess = 0x04;
inline constexpr std::uint8_t kTfAttributes = 0x08;

// The longest name this reader takes (what POSIX file systems hold) and link target (what a
// link made on Linux holds, PATH_MAX less its terminator).
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxLinkTargetBytes = 4095;

}  // namespace nerit::rrip
