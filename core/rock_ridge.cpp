/*
 * Decodes the Rock Ridge fields of one directory record into a RockRidgeEntry. DecodeRockRidge
 * walks the record's SUSP entries with WalkSuspEntries and hands each one to a FieldDecoder, which
 * fills the entry as fields arrive. Names and link targets may be split over several NM or SL
 * entries, so the decoder gathers their pieces in its own state; only Finish, after the walk,
 * judges them and moves them into the entry. For most fields the first one seen wins, and a field
 * too short for its layout marks the entry damaged instead of being read.
 */
#include "core/rock_ridge.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/byte_reader.h"

namespace nerit {

namespace {

// A signature as one number, so that an entry's kind is found by one switch: a large tree's
// walk asks it of every entry of every record.
constexpr std::uint16_t SignatureCode(std::string_view signature) {
    // Two letters become one number, high byte first, so "PX" is 'P' << 8 | 'X'; being constexpr,
    // it also yields the case labels in Take. A signature of any other length gives 0.
    return signature.size() == susp::kSignatureLength
               ? static_cast<std::uint16_t>(static_cast<std::uint8_t>(signature[0]) << 8U |
                                            static_cast<std::uint8_t>(signature[1]))
               : 0;
}

std::string_view Text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether two times of one TF entry are stored alike; the two widths are spelled out, so that
// the comparison is a few loads rather than a call.
bool SameTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Only the short width is tested by size; any other span is compared at the long width, so
    // both spans must have one of the two widths.
    return a.size() == rrip::kShortTimeLength
               ? std::memcmp(a.data(), b.data(), rrip::kShortTimeLength) == 0
               : std::memcmp(a.data(), b.data(), rrip::kLongTimeLength) == 0;
}

RockRidgeNameRefusal JudgeName(std::string_view name) {
    // The checks run from cheapest to dearest, and the first that fails names the refusal.
    if (name.empty()) {
        return RockRidgeNameRefusal::kEmpty;
    }
    if (name == "." || name == "..") {
        return RockRidgeNameRefusal::kDotOrDotDot;
    }
    // memchr looks at many bytes at once; every record of a large tree has a name to check.
    if (std::memchr(name.data(), '/', name.size()) != nullptr ||
        std::memchr(name.data(), '\0', name.size()) != nullptr) {
        return RockRidgeNameRefusal::kSlashOrNul;
    }
    return RockRidgeNameRefusal::kNone;
}

// Takes the Rock Ridge fields of a record's entries one by one; NM and SL may come in pieces
// over several entries, so their text is joined here and judged once all have come.
class FieldDecoder {
  public:
    // The decoder writes straight into the caller's entry, which must outlive it.
    explicit FieldDecoder(RockRidgeEntry& entry) : entry_(entry) {}

    void Take(const SuspEntry& entry);
    void Finish();

  private:
    void TakePosix(const ByteReader& reader);
    void TakeDevice(const ByteReader& reader);
    void TakeName(const ByteReader& reader);
    void TakeLink(const ByteReader& reader);
    void TakeLinkComponent(std::uint8_t flags, std::span<const std::uint8_t> text);
    void AppendToTarget(std::string_view text);
    void TakeTimes(const ByteReader& reader);
    void CopyTime(std::size_t from, std::size_t to);
    std::optional<std::uint32_t> TakeBlock(const ByteReader& reader);

    RockRidgeEntry& entry_;
    // nameSeen_ is set by any NM entry and nameDone_ once one arrives without the continue flag;
    // after that, further NM entries are ignored.
    bool nameSeen_ = false;
    bool nameDone_ = false;
    // Set once any piece would push the name past the byte limit; Finish then refuses the name
    // whatever else was gathered.
    bool nameTooLong_ = false;
    std::string name_;
    bool linkSeen_ = false;
    bool linkDone_ = false;
    // Whether the next component must be preceded by a slash: false at the start, after a root
    // component and after a component with the continue flag.
    bool linkNeedsSeparator_ = false;
    std::string target_;
    // Only the first TF entry counts.
    bool timesSeen_ = false;
};

void FieldDecoder::Take(const SuspEntry& entry) {
    const ByteReader reader(entry.bytes);
    switch (SignatureCode(entry.Signature())) {
        case SignatureCode(susp::kEr):
            // ER declares an extension rather than describing the entry, so it returns before
            // hasFields is set; several ER entries only OR into the flag.
            entry_.declaresRockRidge = entry_.declaresRockRidge || DeclaresRockRidge(entry);
            return;
        case SignatureCode(rrip::kPx):
            TakePosix(reader);
            break;
        case SignatureCode(rrip::kPn):
            TakeDevice(reader);
            break;
        case SignatureCode(rrip::kNm):
            TakeName(reader);
            break;
        case SignatureCode(rrip::kSl):
            TakeLink(reader);
            break;
        case SignatureCode(rrip::kTf):
            TakeTimes(reader);
            break;
        case SignatureCode(rrip::kCl):
            // The first CL or PL entry that yields a block keeps it; a later one is not even read.
            entry_.childLink = entry_.childLink ? entry_.childLink : TakeBlock(reader);
            break;
        case SignatureCode(rrip::kPl):
            entry_.parentLink = entry_.parentLink ? entry_.parentLink : TakeBlock(reader);
            break;
        case SignatureCode(rrip::kRe):
            entry_.relocated = true;
            break;
        case SignatureCode(rrip::kRr):
            // RR counts as a Rock Ridge field, but nothing in it is decoded here.
            break;
        default:
            return;  // another extension's entry
    }
    // Any Rock Ridge field, even a damaged one, marks that the record has them.
    entry_.hasFields = true;
}

void FieldDecoder::TakePosix(const ByteReader& reader) {
    if (entry_.posix) {
        return;
    }
    // When the entry is shorter than the short PX layout, nothing is read and the entry is marked
    // damaged; posix stays empty, so a later PX may still be taken.
    if (reader.Size() < rrip::kPxShortLength) {
        entry_.damaged = true;
        return;
    }
    RockRidgePosix posix;
    posix.mode = reader.Read733(rrip::kPxMode);
    posix.links = reader.Read733(rrip::kPxLinks);
    posix.uid = reader.Read733(rrip::kPxUid);
    posix.gid = reader.Read733(rrip::kPxGid);
    // The serial number exists only in the longer layout; with the short one it keeps its default.
    if (reader.Size() >= rrip::kPxLongLength) {
        posix.serial = reader.Read733(rrip::kPxSerial);
    }
    entry_.posix = posix;
}

void FieldDecoder::TakeDevice(const ByteReader& reader) {
    if (entry_.device) {
        return;
    }
    if (reader.Size() < rrip::kPnLength) {
        entry_.damaged = true;
        return;
    }
    entry_.device = RockRidgeDevice{reader.Read733(rrip::kPnHigh), reader.Read733(rrip::kPnLow)};
}

// Too short an entry gives no block and marks damage, which leaves the link empty for a later CL
// or PL to supply.
std::optional<std::uint32_t> FieldDecoder::TakeBlock(const ByteReader& reader) {
    if (reader.Size() < rrip::kLinkLength) {
        entry_.damaged = true;
        return std::nullopt;
    }
    return reader.Read733(rrip::kLinkBlock);
}

void FieldDecoder::TakeName(const ByteReader& reader) {
    if (nameDone_) {
        return;
    }
    nameSeen_ = true;
    // The current and parent flags gather over all pieces; either one keeps Finish from judging or
    // storing the name.
    const std::uint8_t flags = reader.Read711(rrip::kFlags);
    entry_.nameCurrent = entry_.nameCurrent || (flags & rrip::kNmCurrent) != 0;
    entry_.nameParent = entry_.nameParent || (flags & rrip::kNmParent) != 0;
    const std::string_view piece =
        reader.Size() > rrip::kContent
            ? Text(reader.Bytes(rrip::kContent, reader.Size() - rrip::kContent))
            : std::string_view();
    // A name longer than any POSIX file system holds is refused whole rather than cut: a cut
    // name could meet a sibling's or end inside a character.
    if (name_.size() + piece.size() > rrip::kMaxNameBytes) {
        nameTooLong_ = true;
    } else {
        name_ += piece;
    }
    // A piece without the continue flag ends the name, even one already refused as too long;
    // pieces "lo" (with continue) then "ng" give "long".
    nameDone_ = (flags & rrip::kNmContinue) == 0;
}

void FieldDecoder::TakeLink(const ByteReader& reader) {
    if (linkDone_) {
        return;
    }
    linkSeen_ = true;
    std::size_t at = rrip::kContent;
    // Each component is a flags byte and a length byte followed by that many bytes of text; the
    // loop ends when no whole header remains.
    while (reader.Has(at, rrip::kComponentHeaderLength)) {
        const std::uint8_t flags = reader.Read711(at + rrip::kComponentFlags);
        const std::size_t length = reader.Read711(at + rrip::kComponentLength);
        at += rrip::kComponentHeaderLength;
        // A component running past the entry marks damage and ends this entry's components; the
        // continue flag is still read, so a later SL may go on.
        if (!reader.Has(at, length)) {
            entry_.damaged = true;
            break;
        }
        TakeLinkComponent(flags, reader.Bytes(at, length));
        at += length;
    }
    linkDone_ = (reader.Read711(rrip::kFlags) & rrip::kSlContinue) == 0;
}

void FieldDecoder::TakeLinkComponent(std::uint8_t flags, std::span<const std::uint8_t> text) {
    // Once the target has been cut, later components are dropped from the component list too.
    if (entry_.linkTargetCut) {
        return;
    }
    entry_.linkComponents.push_back({flags, std::string(Text(text))});
    // A root component writes a slash itself, and the next component follows it without another.
    if ((flags & rrip::kComponentRoot) != 0) {
        AppendToTarget("/");
        linkNeedsSeparator_ = false;
        return;
    }
    if (linkNeedsSeparator_) {
        AppendToTarget("/");
    }
    if ((flags & rrip::kComponentCurrent) != 0) {
        AppendToTarget(".");
    } else if ((flags & rrip::kComponentParent) != 0) {
        AppendToTarget("..");
    } else {
        AppendToTarget(Text(text));
    }
    // A component with the continue flag is joined to the next one's text without a slash;
    // otherwise "usr" then "lib" give "usr/lib", and root then "etc" give "/etc".
    linkNeedsSeparator_ = (flags & rrip::kComponentContinue) == 0;
}

void FieldDecoder::AppendToTarget(std::string_view text) {
    // room cannot go below zero: target_ only ever grows up to the limit, and a text longer than
    // the room is cut to fit, with the cut recorded.
    const std::size_t room = rrip::kMaxLinkTargetBytes - target_.size();
    if (text.size() > room) {
        entry_.linkTargetCut = true;
    }
    target_ += text.substr(0, room);
}

void FieldDecoder::TakeTimes(const ByteReader& reader) {
    if (timesSeen_) {
        return;
    }
    timesSeen_ = true;
    const std::uint8_t flags = reader.Read711(rrip::kFlags);
    // The long-form flag sets the width of every time in this entry. Each flag bit, from the
    // lowest, marks a kind as present, and present kinds are stored one after another in bit
    // order.
    const bool longForm = (flags & rrip::kTfLongForm) != 0;
    const std::size_t width = longForm ? rrip::kLongTimeLength : rrip::kShortTimeLength;
    std::size_t at = rrip::kTfTimes;
    // The times of one entry are mostly one or two moments (a file's modify and attribute
    // times are often the same): a time whose bytes repeat an earlier one's takes its value.
    std::array<std::size_t, rrip::kTimeKinds> earlier;  // kinds decoded before, and where
    std::array<std::size_t, rrip::kTimeKinds> earlierAt;
    std::size_t earlierCount = 0;
    for (std::size_t kind = 0; kind < rrip::kTimeKinds; ++kind) {
        if ((flags & (1U << kind)) == 0) {
            continue;
        }
        // A time that runs past the entry's end marks damage and leaves the later kinds unset;
        // kinds already decoded stay.
        if (!reader.Has(at, width)) {
            entry_.damaged = true;
            return;
        }
        const auto bytes = reader.Bytes(at, width);
        std::size_t match = 0;
        // The repeat search looks only among the kinds decoded in this entry, at most kTimeKinds
        // of them.
        while (match < earlierCount && !SameTime(bytes, reader.Bytes(earlierAt[match], width))) {
            ++match;
        }
        if (match < earlierCount) {
            CopyTime(earlier[match], kind);
        } else {
            // A time whose bytes fail to decode stays unset and unflagged, but it is still listed,
            // so an identical later time is copied as unset too.
            if (const auto time = longForm ? DecodeLongTime(bytes) : DecodeShortTime(bytes)) {
                entry_.times[kind] = *time;
                entry_.timesGiven |= static_cast<std::uint8_t>(1U << kind);
            }
            earlier[earlierCount] = kind;
            earlierAt[earlierCount] = at;
            ++earlierCount;
        }
        at += width;
    }
}

void FieldDecoder::CopyTime(std::size_t from, std::size_t to) {
    entry_.times[to] = entry_.times[from];
    // The given bit of kind from moves to kind to: from 1 and to 3 copy bit 1 of timesGiven into
    // bit 3.
    entry_.timesGiven |= static_cast<std::uint8_t>((entry_.timesGiven >> from & 1U) << to);
}

void FieldDecoder::Finish() {
    // A name is judged only when an NM entry came and flagged neither current nor parent; a
    // refused name leaves entry_.name as it was and records the reason in nameRefusal.
    if (nameSeen_ && !entry_.nameCurrent && !entry_.nameParent) {
        entry_.nameRefusal = nameTooLong_ ? RockRidgeNameRefusal::kTooLong : JudgeName(name_);
        if (entry_.nameRefusal == RockRidgeNameRefusal::kNone) {
            entry_.name = std::move(name_);
        }
    }
    if (linkSeen_) {
        // A NUL in the joined target refuses the whole link; a target that was cut is still kept,
        // and linkTargetCut tells so.
        entry_.linkTargetRefused = target_.find('\0') != std::string::npos;
        if (!entry_.linkTargetRefused) {
            entry_.linkTarget = std::move(target_);
        }
    }
}

}  // namespace

void DecodeRockRidge(std::span<const std::uint8_t> systemUse, std::size_t skip,
                     const ContinuationReader& read, RockRidgeEntry& entry) {
    FieldDecoder decoder(entry);
    // The walk's own result is kept in the entry, and Finish runs only after the walk has handed
    // over every entry.
    entry.walk = WalkSuspEntries(systemUse, skip, read,
                                 [&decoder](const SuspEntry& field) { decoder.Take(field); });
    decoder.Finish();
}

}  // namespace nerit
