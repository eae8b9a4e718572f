/*
 * Builds the System Use entries (SUSP and Rock Ridge) that go into one directory record's system
 * use area, appending them to a byte vector. Begin reserves and heads each entry, and the Append
 * helpers fill in one entry kind each. AppendRockRidge chooses which entries a record gets by its
 * kind. The root's own record is framed by an SP marker first and an ER extension entry last.
 * Names and link targets longer than one entry spill into further entries flagged to continue.
 */
#include "writer/rock_ridge_fields.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "core/byte_writer.h"
#include "core/nerit_iso_node_object.h"
#include "core/record_date.h"
#include "core/rock_ridge_format.h"

namespace nerit {

namespace {

// What a node without attributes of its own is given: readable by everyone, as mkisofs -r
// makes them.
constexpr std::uint32_t kDefaultFolderMode = S_IFDIR | 0555;
constexpr std::uint32_t kDefaultFileMode = S_IFREG | 0444;
constexpr std::uint32_t kDefaultLinkMode = S_IFLNK | 0777;
// The most of a name or link one NM or SL entry carries.
constexpr std::size_t kMaxEntryText = susp::kMaxEntryLength - rrip::kContent;

// Starts an entry of its signature and length; returns a writer over it.
ByteWriter Begin(std::vector<std::uint8_t>& out, std::string_view signature, std::size_t length) {
    // The entry's bytes past the header start zeroed, so fields left unwritten read as 0.
    const std::size_t at = out.size();
    out.resize(at + length, 0);
    ByteWriter entry{std::span<std::uint8_t>(out).subspan(at, length)};
    entry.WriteText(susp::kSignature, signature);
    entry.Write711(susp::kLength, static_cast<std::uint8_t>(length));
    entry.Write711(susp::kVersion, susp::kEntryVersion);
    return entry;
}

std::uint32_t ModeOf(const NeritISONodeObject& node) {
    const std::uint32_t mode = node.Posix().mode;
    if (node.IsDirectory()) {
        // A zero mode means the node has no attributes of its own. A folder keeps only its
        // permission and special bits, with its type forced to directory.
        return mode != 0 ? S_IFDIR | (mode & 07777U) : kDefaultFolderMode;
    }
    if (node.IsSymbolicLink()) {
        return mode != 0 ? mode : kDefaultLinkMode;
    }
    // A file keeps the kind it was read with (a device, a FIFO); one without is a plain file.
    return mode != 0 && !S_ISDIR(mode) ? mode : kDefaultFileMode;
}

void AppendPosix(std::uint32_t mode, std::uint32_t links, const PosixAttributes& owner,
                 std::vector<std::uint8_t>& out) {
    // This is the short PX form: mode, links, uid and gid, each written in both byte orders.
    ByteWriter entry = Begin(out, rrip::kPx, rrip::kPxShortLength);
    entry.Write733(rrip::kPxMode, mode);
    entry.Write733(rrip::kPxLinks, links);
    entry.Write733(rrip::kPxUid, owner.uid);
    entry.Write733(rrip::kPxGid, owner.gid);
}

// A folder links to itself, from its parent and from each subfolder's "..": tools that walk
// trees count on it. Files are written once each, so once is what they are linked.
std::uint32_t LinksOf(bool directory, std::uint32_t subfolders) {
    // For example, a folder with 3 subfolders gets 2 + 3 = 5 links.
    return directory ? 2 + subfolders : 1;
}

void PutTime(ByteWriter& entry, std::size_t at, std::int64_t seconds, const RecordDate& fallback) {
    // A time the node lacks falls back to the record's own date.
    const RecordDate date =
        seconds == PosixAttributes::kNoTime ? fallback : DateFromFileTime(seconds);
    // This is the 7-byte short form; the last byte, the offset from GMT, is written as 0.
    const std::uint8_t bytes[] = {date.yearsSince1900, date.month,  date.day, date.hour,
                                  date.minute,         date.second, 0};
    entry.WriteBytes(at, bytes);
}

void AppendTimes(const PosixAttributes& posix, const RecordDate& date,
                 std::vector<std::uint8_t>& out) {
    ByteWriter entry = Begin(out, rrip::kTf, rrip::kTfTimes + 3 * rrip::kShortTimeLength);
    // The three times follow in the order of their flag bits: modify, access, then attributes
    // (change).
    entry.Write711(rrip::kFlags, rrip::kTfModify | rrip::kTfAccess | rrip::kTfAttributes);
    PutTime(entry, rrip::kTfTimes, posix.modifyTime, date);
    PutTime(entry, rrip::kTfTimes + rrip::kShortTimeLength, posix.accessTime, date);
    PutTime(entry, rrip::kTfTimes + 2 * rrip::kShortTimeLength, posix.changeTime, date);
}

void AppendName(std::string_view name, std::vector<std::uint8_t>& out) {
    // A do-while, so an empty name still gets one NM entry. A name of kMaxEntryText + 10 bytes
    // gives two entries, the first flagged to continue.
    do {
        const std::string_view piece = name.substr(0, kMaxEntryText);
        name.remove_prefix(piece.size());
        ByteWriter entry = Begin(out, rrip::kNm, rrip::kContent + piece.size());
        entry.Write711(rrip::kFlags, name.empty() ? 0 : rrip::kNmContinue);
        entry.WriteText(rrip::kContent, piece);
    } while (!name.empty());
}

// The target's components as SL stores them: a leading '/' is ROOT, "." CURRENT, ".." PARENT,
// and a component longer than a length byte goes on in the next with CONTINUE.
std::vector<std::uint8_t> LinkComponents(std::string_view target) {
    std::vector<std::uint8_t> components;
    // Each component is a flags byte, a length byte and its text; ROOT, CURRENT and PARENT carry
    // no text.
    const auto add = [&components](std::uint8_t flags, std::string_view text) {
        components.push_back(flags);
        components.push_back(static_cast<std::uint8_t>(text.size()));
        components.insert(components.end(), text.begin(), text.end());
    };
    if (target.starts_with('/')) {
        add(rrip::kComponentRoot, {});
    }
    // Repeated and trailing slashes are skipped, so "/usr//lib/../x/" gives ROOT, usr, lib,
    // PARENT, x.
    std::size_t from = target.find_first_not_of('/');
    while (from != std::string_view::npos) {
        // When find returns npos, the last part runs to the end of the target.
        const std::size_t end = std::min(target.find('/', from), target.size());
        std::string_view part = target.substr(from, end - from);
        if (part == ".") {
            add(rrip::kComponentCurrent, {});
        } else if (part == "..") {
            add(rrip::kComponentParent, {});
        } else {
            // Pieces are cut so that one component with its header fits in a single SL entry,
            // which AppendLink relies on, since it never splits a component.
            while (part.size() > kMaxEntryText - rrip::kComponentHeaderLength) {
                const std::size_t cut = kMaxEntryText - rrip::kComponentHeaderLength;
                add(rrip::kComponentContinue, part.substr(0, cut));
                part.remove_prefix(cut);
            }
            add(0, part);
        }
        from = target.find_first_not_of('/', end);
    }
    return components;
}

// SL entries of whole components, as many as the components take.
void AppendLink(std::string_view target, std::vector<std::uint8_t>& out) {
    const std::vector<std::uint8_t> components = LinkComponents(target);
    // Packs whole components greedily into each entry. Since every component fits an entry alone,
    // each pass takes at least one. An empty target still yields one SL entry with no components.
    std::size_t from = 0;
    do {
        std::size_t end = from;
        while (end < components.size()) {
            const std::size_t next =
                end + rrip::kComponentHeaderLength + components[end + rrip::kComponentLength];
            if (next - from > kMaxEntryText) {
                break;
            }
            end = next;
        }
        ByteWriter entry = Begin(out, rrip::kSl, rrip::kContent + end - from);
        // Every entry but the last is flagged to continue.
        entry.Write711(rrip::kFlags, end < components.size() ? rrip::kSlContinue : 0);
        entry.WriteBytes(rrip::kContent, std::span(components).subspan(from, end - from));
        from = end;
    } while (from < components.size());
}

void AppendDevice(DeviceNumbers device, std::vector<std::uint8_t>& out) {
    // PN carries the device number's high and low halves, each in both byte orders.
    ByteWriter entry = Begin(out, rrip::kPn, rrip::kPnLength);
    entry.Write733(rrip::kPnHigh, device.high);
    entry.Write733(rrip::kPnLow, device.low);
}

void AppendMarker(std::vector<std::uint8_t>& out) {
    // The check bytes identify the area as SUSP; a skip of 0 means entries start at the area's
    // first byte.
    ByteWriter entry = Begin(out, susp::kSp, susp::kSpLength);
    entry.Write711(susp::kSpCheck, susp::kSpCheckFirst);
    entry.Write711(susp::kSpCheck + 1, susp::kSpCheckSecond);
    entry.Write711(susp::kSpSkip, 0);
}

void AppendExtension(std::vector<std::uint8_t>& out) {
    const std::size_t length = susp::kErId + susp::kRockRidgeId.size() +
                               susp::kRockRidgeDescriptor.size() + susp::kRockRidgeSource.size();
    ByteWriter entry = Begin(out, susp::kEr, length);
    entry.Write711(susp::kErIdLength, static_cast<std::uint8_t>(susp::kRockRidgeId.size()));
    entry.Write711(susp::kErDescriptorLength,
                   static_cast<std::uint8_t>(susp::kRockRidgeDescriptor.size()));
    entry.Write711(susp::kErSourceLength, static_cast<std::uint8_t>(susp::kRockRidgeSource.size()));
    entry.Write711(susp::kErVersion, 1);
    // The identifier, descriptor and source texts follow one another with no padding, their
    // lengths given in the header fields written above.
    std::size_t at = susp::kErId;
    for (const std::string_view text :
         {susp::kRockRidgeId, susp::kRockRidgeDescriptor, susp::kRockRidgeSource}) {
        entry.WriteText(at, text);
        at += text.size();
    }
}

void AppendRelocation(RelocationLink link, std::vector<std::uint8_t>& out) {
    if (link.kind == Relocation::kRelocated) {
        // RE is a bare header. CL and PL carry the block they point to, and kNone writes nothing.
        Begin(out, rrip::kRe, susp::kHeaderLength);
    } else if (link.kind != Relocation::kNone) {
        ByteWriter entry = Begin(out, link.kind == Relocation::kChildLink ? rrip::kCl : rrip::kPl,
                                 rrip::kLinkLength);
        entry.Write733(rrip::kLinkBlock, link.location);
    }
}

}  // namespace

void AppendRockRidge(const NeritISONodeObject& node, RockRidgeRecord kind, std::uint32_t subfolders,
                     std::vector<std::uint8_t>& out, RelocationLink link) {
    // SP goes first, so it leads the root's own record.
    if (kind == RockRidgeRecord::kRootSelf) {
        AppendMarker(out);
    }
    AppendPosix(ModeOf(node), LinksOf(node.IsDirectory(), subfolders), node.Posix(), out);
    AppendTimes(node.Posix(), node.Date(), out);
    // Only a named entry gets NM, SL and PN; the other record kinds carry just PX, TF and any
    // relocation link.
    if (kind == RockRidgeRecord::kEntry) {
        AppendName(node.Name(), out);
        if (node.IsSymbolicLink()) {
            AppendLink(node.LinkTarget(), out);
        }
        if (const auto device = node.Device()) {
            AppendDevice(*device, out);
        }
    }
    AppendRelocation(link, out);
    // ER is appended after all the other entries, and only in the root's own record.
    if (kind == RockRidgeRecord::kRootSelf) {
        AppendExtension(out);
    }
}

void AppendRelocatedFolderRockRidge(RockRidgeRecord kind, std::string_view name,
                                    std::uint32_t subfolders, const RecordDate& date,
                                    std::vector<std::uint8_t>& out) {
    // A default-built PosixAttributes supplies the owner and the times. Any of its times that hold
    // kNoTime fall back to `date`.
    const PosixAttributes none;
    AppendPosix(kDefaultFolderMode, LinksOf(true, subfolders), none, out);
    AppendTimes(none, date, out);
    // Only the named entry gets its name and an RE marking it as relocated.
    if (kind == RockRidgeRecord::kEntry) {
        AppendName(name, out);
        AppendRelocation({Relocation::kRelocated}, out);
    }
}

}  // namespace nerit
