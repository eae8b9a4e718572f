// What Rock Ridge says about one directory entry, decoded from the SUSP entries of its record
// and their continuation areas: POSIX name, attributes, device, link target, times and the
// links of relocated directories. Hostile names and targets are refused or bounded here, so
// that what holds a value can be used as a file name or a link.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/rock_ridge_format.h"
#include "core/rock_ridge_time.h"
#include "core/susp_entries.h"

namespace nerit {

struct RockRidgePosix {
    std::uint32_t mode = 0;
    std::uint32_t links = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::optional<std::uint32_t> serial;  // only in the 44-byte form
};

struct RockRidgeDevice {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
};

// The times TF may carry, in the order they are stored.
enum class RockRidgeTimeKind {
    kCreation,
    kModify,
    kAccess,
    kAttributes,
    kBackup,
    kExpiration,
    kEffective
};

// One component of a link target as stored, its CONTINUE, CURRENT, PARENT and ROOT flags kept.
struct RockRidgeLinkComponent {
    std::uint8_t flags = 0;
    std::string text;

    bool operator==(const RockRidgeLinkComponent&) const = default;
};

// Why an NM name was not taken.
enum class RockRidgeNameRefusal {
    kNone,
    kEmpty,
    kDotOrDotDot,
    kSlashOrNul,
    kTooLong,  // longer than rrip::kMaxNameBytes once its pieces are joined
};

struct RockRidgeEntry {
    bool declaresRockRidge = false;  // an ER named Rock Ridge (in the root's own record)
    bool hasFields = false;          // any Rock Ridge field was read

    std::optional<std::string> name;
    bool nameCurrent = false;  // NM said "this directory"
    bool nameParent = false;   // NM said "the parent directory"
    RockRidgeNameRefusal nameRefusal = RockRidgeNameRefusal::kNone;

    std::optional<RockRidgePosix> posix;
    std::optional<RockRidgeDevice> device;

    std::optional<std::string> linkTarget;  // the components joined into a path
    std::vector<RockRidgeLinkComponent> linkComponents;
    bool linkTargetCut = false;      // cut at rrip::kMaxLinkTargetBytes
    bool linkTargetRefused = false;  // held a NUL, which no link can

    // The times TF gave, by kind; bit k of timesGiven says whether times[k] holds one.
    std::array<RockRidgeTime, rrip::kTimeKinds> times{};
    std::uint8_t timesGiven = 0;

    std::optional<std::uint32_t> childLink;   // CL: where a relocated directory really is
    std::optional<std::uint32_t> parentLink;  // PL: the real parent of a relocated directory
    bool relocated = false;                   // RE: this record is a relocated directory

    bool damaged = false;  // a field shorter than its kind, or a component past its entry
    SuspWalkNotes walk;

    std::optional<RockRidgeTime> Time(RockRidgeTimeKind kind) const {
        const auto index = static_cast<std::size_t>(kind);
        return (timesGiven >> index & 1U) != 0 ? std::optional(times[index]) : std::nullopt;
    }
};

// Decodes the System Use area of one record (see SystemUseArea) after its first skip bytes (the
// count SuspSkipFromRoot gives), and the continuation areas read through read, into entry (a
// default one). A field given twice counts the first time.
void DecodeRockRidge(std::span<const std::uint8_t> systemUse, std::size_t skip,
                     const ContinuationReader& read, RockRidgeEntry& entry);

inline RockRidgeEntry DecodeRockRidge(std::span<const std::uint8_t> systemUse, std::size_t skip,
                                      const ContinuationReader& read) {
    RockRidgeEntry entry;
    DecodeRockRidge(systemUse, skip, read, entry);
    return entry;
}

}  // namespace nerit
