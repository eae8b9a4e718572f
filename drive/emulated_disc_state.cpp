/*
 * Turns an EmulatedDiscState into the fixed-size header at the start of a disc state file, and
 * back. EncodeDiscState writes a magic text, the version, the enums, flags, capacity and
 * fixed-width track and fault tables at set offsets. DecodeDiscState reads the same offsets and
 * rejects a wrong magic or version, unknown writer bits or oversized counts. It then runs
 * Inconsistency so that any state it returns obeys the layout rules below. The state's query
 * methods search its tracks and faults one by one.
 */
#include "drive/emulated_disc_state.h"

#include <algorithm>
#include <string_view>

#include "core/byte_reader.h"
#include "core/byte_writer.h"

namespace nerit::drive {

namespace {

// Byte offsets within the header. The static_asserts below keep the track table, the fault table
// and the header end from overlapping.
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionOffset = 16;
constexpr std::size_t kDriveOffset = 20;
constexpr std::size_t kMediumOffset = 21;
constexpr std::size_t kStatusOffset = 22;
constexpr std::size_t kFlagsOffset = 23;
constexpr std::size_t kCapacityOffset = 24;
constexpr std::size_t kNextWritableOffset = 28;
constexpr std::size_t kTrackCountOffset = 32;
constexpr std::size_t kFaultCountOffset = 33;
constexpr std::size_t kWriterFlagsOffset = 34;
constexpr std::size_t kMaxWriteSpeedOffset = 36;
constexpr std::size_t kTracksOffset = 64;
// Each track entry holds start at +0, length at +4, mode at +8 and session at +9; the last two
// bytes are unused.
constexpr std::size_t kTrackBytes = 12;
constexpr std::size_t kFaultsOffset = 1280;
// Each fault entry holds its kind at +0 and its lba at +4.
constexpr std::size_t kFaultBytes = 8;
// Fails to compile if kMaxTracks grows so far that the track table runs into the fault table.
static_assert(kTracksOffset + kMaxTracks * kTrackBytes <= kFaultsOffset);
static_assert(kFaultsOffset + kMaxFaults * kFaultBytes <= kDiscHeaderBytes);

// Bits of the byte at kFlagsOffset.
constexpr std::uint8_t kTrackOpenFlag = 0x01;
constexpr std::uint8_t kSessionOpenFlag = 0x02;
// Set for what the writer lacks, so that a zero byte is the full set.
constexpr std::uint8_t kNoTestWriteFlag = 0x01;
constexpr std::uint8_t kNoSpeedDescriptorsFlag = 0x02;
constexpr std::uint8_t kNoBufferUnderrunFreeFlag = 0x04;
// A writer byte with any bit outside these makes DecodeDiscState refuse the file.
constexpr std::uint8_t kKnownWriterFlags = 0x07;

std::uint8_t WriterFlags(const EmulatedWriterFeatures& writer) {
    return static_cast<std::uint8_t>((writer.testWrite ? 0 : kNoTestWriteFlag) |
                                     (writer.speedDescriptors ? 0 : kNoSpeedDescriptorsFlag) |
                                     (writer.bufferUnderrunFree ? 0 : kNoBufferUnderrunFreeFlag));
}

// Turns each "no" bit back into a feature that is on when its bit is clear.
EmulatedWriterFeatures DecodeWriter(const ByteReader& in) {
    const std::uint8_t flags = in.Read711(kWriterFlagsOffset);
    return {(flags & kNoTestWriteFlag) == 0, (flags & kNoSpeedDescriptorsFlag) == 0,
            (flags & kNoBufferUnderrunFreeFlag) == 0, in.Read722(kMaxWriteSpeedOffset)};
}

void EncodeTrack(ByteWriter& out, std::size_t at, const EmulatedTrack& track) {
    out.Write732(at, track.start);
    out.Write732(at + 4, track.length);
    out.Write711(at + 8, static_cast<std::uint8_t>(track.mode));
    out.Write711(at + 9, track.session);
}

EmulatedTrack DecodeTrack(const ByteReader& in, std::size_t at) {
    return {in.Read732(at), in.Read732(at + 4), static_cast<TrackMode>(in.Read711(at + 8)),
            in.Read711(at + 9)};
}

// Each track lies inside the disc after the one before it, in the same session or the next.
bool TracksFit(const EmulatedDiscState& state) {
    // Tracks must come in address order without overlap, each with nonzero length and wholly
    // inside the capacity. Sessions may stay the same or rise by one from track to track: 1, 1, 2
    // passes, while 1, 3 or 2, 1 fail.
    std::uint32_t end = 0;
    std::uint8_t session = 1;
    for (const EmulatedTrack& track : state.tracks) {
        // mode comes from a raw byte, so any value above kAudio is refused here.
        if (track.mode > TrackMode::kAudio || track.length == 0 || track.start < end ||
            track.start > state.capacity || track.length > state.capacity - track.start ||
            (track.session != session && track.session != session + 1)) {
            return false;
        }
        end = track.End();
        session = track.session;
    }
    // The first track must be in session 1; the loop alone would also accept 2.
    return state.tracks.empty() || state.tracks.front().session == 1;
}

bool FaultsKnown(const EmulatedDiscState& state) {
    return std::all_of(state.faults.begin(), state.faults.end(), [](const EmulatedFault& fault) {
        // A kind byte from the file outside this range is refused.
        return fault.kind >= FaultKind::kUnreadable && fault.kind <= FaultKind::kUnitAttention;
    });
}

// Why a decoded state cannot be a disc this version wrote; empty when it can.
std::string_view Inconsistency(const EmulatedDiscState& state, std::uint64_t fileBytes) {
    // Enum values cast from raw bytes are checked against their last known values before anything
    // else uses them.
    if (state.drive > EmulatedDriveKind::kCdRw || state.medium > EmulatedMedium::kCdRom ||
        state.status > DiscStatus::kComplete) {
        return "unknown drive, medium or disc status";
    }
    // No medium means no sectors.
    if (state.capacity > kMaxCapacitySectors || state.nextWritable > state.capacity ||
        (state.medium == EmulatedMedium::kNone && state.capacity != 0)) {
        return "capacity out of range";
    }
    // A header that claims more sectors than the file's length can hold is refused; bytes past the
    // last slot are allowed.
    if (state.FileBytes() > fileBytes) {
        return "the file is shorter than its disc";
    }
    if (!TracksFit(state)) {
        return "a track lies outside the disc";
    }
    // An open track is the last one and ends where the next write goes.
    if ((state.sessionOpen && state.tracks.empty()) || (state.trackOpen && !state.sessionOpen) ||
        (state.trackOpen && state.tracks.back().End() != state.nextWritable)) {
        return "an open track or session that is not there";
    }
    if (!FaultsKnown(state)) {
        return "unknown fault";
    }
    return {};
}

}  // namespace

bool EmulatedDiscState::HasFault(FaultKind kind) const {
    return std::any_of(faults.begin(), faults.end(),
                       [kind](const EmulatedFault& fault) { return fault.kind == kind; });
}

bool EmulatedDiscState::HasFaultIn(FaultKind kind, std::uint32_t lba, std::uint32_t count) const {
    return std::any_of(faults.begin(), faults.end(), [&](const EmulatedFault& fault) {
        // fault.lba - lba is computed only once fault.lba >= lba is known, so it cannot wrap. With
        // lba 100 and count 10, faults at 100 through 109 match.
        return fault.kind == kind && fault.lba >= lba && fault.lba - lba < count;
    });
}

const EmulatedTrack* EmulatedDiscState::TrackAt(std::uint32_t lba) const {
    // When TracksFit holds, tracks do not overlap, so at most one matches. An address in a gap or
    // past the last track gives null.
    const auto found = std::find_if(tracks.begin(), tracks.end(), [lba](const EmulatedTrack& t) {
        return lba >= t.start && lba < t.End();
    });
    return found == tracks.end() ? nullptr : &*found;
}

std::uint8_t EmulatedDiscState::LastSession() const {
    // Gives 0 for a disc with no tracks.
    return tracks.empty() ? 0 : tracks.back().session;
}

std::uint64_t EmulatedDiscState::FileBytes() const {
    // capacity is widened before the multiply so a full-size disc cannot wrap 32 bits.
    return kDiscHeaderBytes + std::uint64_t{capacity} * kSectorSlotBytes;
}

std::vector<std::uint8_t> EncodeDiscState(const EmulatedDiscState& state) {
    // Unused bytes stay zero, including table entries past the counts.
    std::vector<std::uint8_t> header(kDiscHeaderBytes, 0);
    ByteWriter out(header);
    out.WriteText(kMagicOffset, kDiscStateMagic);
    out.Write732(kVersionOffset, kDiscStateVersion);
    out.Write711(kDriveOffset, static_cast<std::uint8_t>(state.drive));
    out.Write711(kMediumOffset, static_cast<std::uint8_t>(state.medium));
    out.Write711(kStatusOffset, static_cast<std::uint8_t>(state.status));
    out.Write711(kFlagsOffset,
                 static_cast<std::uint8_t>((state.trackOpen ? kTrackOpenFlag : 0) |
                                           (state.sessionOpen ? kSessionOpenFlag : 0)));
    out.Write711(kWriterFlagsOffset, WriterFlags(state.writer));
    out.Write722(kMaxWriteSpeedOffset, state.writer.maxWriteSpeed);
    out.Write732(kCapacityOffset, state.capacity);
    out.Write732(kNextWritableOffset, state.nextWritable);
    // Tracks or faults beyond the table sizes are dropped, which keeps the counts within what
    // DecodeDiscState accepts.
    const std::size_t tracks = std::min(state.tracks.size(), kMaxTracks);
    const std::size_t faults = std::min(state.faults.size(), kMaxFaults);
    out.Write711(kTrackCountOffset, static_cast<std::uint8_t>(tracks));
    out.Write711(kFaultCountOffset, static_cast<std::uint8_t>(faults));
    for (std::size_t i = 0; i < tracks; ++i) {
        EncodeTrack(out, kTracksOffset + i * kTrackBytes, state.tracks[i]);
    }
    for (std::size_t i = 0; i < faults; ++i) {
        out.Write711(kFaultsOffset + i * kFaultBytes,
                     static_cast<std::uint8_t>(state.faults[i].kind));
        out.Write732(kFaultsOffset + i * kFaultBytes + 4, state.faults[i].lba);
    }
    return header;
}

std::optional<EmulatedDiscState> DecodeDiscState(std::span<const std::uint8_t> header,
                                                 std::uint64_t fileBytes, std::string& error) {
    const ByteReader in(header);
    // Has guards every fixed-offset read below.
    if (!in.Has(0, kDiscHeaderBytes) || !in.Matches(kMagicOffset, kDiscStateMagic)) {
        error = "not a disc state file";
        return std::nullopt;
    }
    if (in.Read732(kVersionOffset) != kDiscStateVersion) {
        error = "disc state file of another version";
        return std::nullopt;
    }
    EmulatedDiscState state;
    state.drive = static_cast<EmulatedDriveKind>(in.Read711(kDriveOffset));
    state.medium = static_cast<EmulatedMedium>(in.Read711(kMediumOffset));
    state.status = static_cast<DiscStatus>(in.Read711(kStatusOffset));
    // Other bits of the flags byte are ignored, unlike unknown bits in the writer byte.
    state.trackOpen = (in.Read711(kFlagsOffset) & kTrackOpenFlag) != 0;
    state.sessionOpen = (in.Read711(kFlagsOffset) & kSessionOpenFlag) != 0;
    if ((in.Read711(kWriterFlagsOffset) & ~kKnownWriterFlags) != 0) {
        error = "unknown writer features";
        return std::nullopt;
    }
    state.writer = DecodeWriter(in);
    state.capacity = in.Read732(kCapacityOffset);
    state.nextWritable = in.Read732(kNextWritableOffset);
    const std::size_t tracks = in.Read711(kTrackCountOffset);
    const std::size_t faults = in.Read711(kFaultCountOffset);
    // Checked before the tables are read, so the loops stay within them.
    if (tracks > kMaxTracks || faults > kMaxFaults) {
        error = "too many tracks or faults";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < tracks; ++i) {
        state.tracks.push_back(DecodeTrack(in, kTracksOffset + i * kTrackBytes));
    }
    for (std::size_t i = 0; i < faults; ++i) {
        state.faults.push_back({static_cast<FaultKind>(in.Read711(kFaultsOffset + i * kFaultBytes)),
                                in.Read732(kFaultsOffset + i * kFaultBytes + 4)});
    }
    // Inconsistency returns an empty view when the state fits, so any text means refusal.
    if (const std::string_view problem = Inconsistency(state, fileBytes); !problem.empty()) {
        error = "damaged disc state file: " + std::string(problem);
        return std::nullopt;
    }
    return state;
}

}  // namespace nerit::drive
