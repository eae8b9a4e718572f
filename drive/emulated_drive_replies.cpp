/*
 * Builds the byte replies of the emulated drive from its disc state, each in a zeroed buffer sized
 * for the answer and filled at fixed offsets through ByteWriter, so any field not written stays 0.
 * Addresses go out either as a block number or as minute, second and frame, as the caller asks.
 * Disc information and the session fields share one routine for the status byte and the session
 * and track counts. The transport cuts each reply to the command's allocation length, so the
 * length fields here give the full size whatever is returned.
 */
#include "drive/emulated_drive_replies.h"

#include <algorithm>
#include <string_view>

#include "core/byte_writer.h"
#include "core/cd_sector_layout.h"
#include "core/iso9660.h"
#include "drive/mmc_constants.h"

namespace nerit::drive {

namespace {

constexpr std::uint8_t kCdDevice = 0x05;
constexpr std::uint8_t kRemovable = 0x80;
constexpr std::uint8_t kSpc3 = 0x05;
constexpr std::uint8_t kResponseFormat = 0x02;
constexpr std::size_t kInquiryBytes = 36;
// Space-padded to its 8 bytes, as drives report it.
constexpr std::string_view kVendor = "NERIT   ";
constexpr std::size_t kProductBytes = 16;
constexpr std::string_view kRevision = "1.0 ";

using mmc::kCapabilitiesPage;
constexpr std::size_t kModeHeaderBytes = 8;
constexpr std::size_t kSpeedDescriptorsOffset = 32;
// The page of the older standards, which ends after the current write speed.
constexpr std::size_t kShortCapabilitiesPageBytes = 22;
constexpr std::uint8_t kTestWriteCapability = 0x04;
constexpr std::uint16_t kBufferKilobytes = 2048;

constexpr std::size_t kDiscInformationBytes = 34;
constexpr std::uint8_t kUnrestrictedUse = 0x20;
constexpr std::uint8_t kLastSessionEmpty = 0;
constexpr std::uint8_t kLastSessionIncomplete = 1;
constexpr std::uint8_t kLastSessionComplete = 3;
// Where the lead-in of a blank disc starts, as its pre-groove tells: 97:26:66.
constexpr std::int64_t kBlankLeadInStart = -11634;

constexpr std::uint8_t kAdrQPosition = 0x10;
constexpr std::uint8_t kDataControl = 0x04;
constexpr std::uint8_t kLeadOutTrack = 0xAA;
constexpr std::size_t kTocHeaderBytes = 4;
constexpr std::size_t kTocDescriptorBytes = 8;

// 0, minute, second, frame: the address's time from the start of the program area's pause.
void WriteMsf(ByteWriter& out, std::size_t at, std::int64_t lba) {
    // Adding the hundred minutes before the remainder keeps the sum non-negative, so a negative
    // lead-in lba wraps to an address near a hundred minutes rather than going below zero.
    const auto frames = static_cast<std::uint32_t>(
        (lba + cd::kPregapSectors + cd::kFramesPerHundredMinutes) % cd::kFramesPerHundredMinutes);
    // Frames in a minute; on a CD's 75 frames a second, 4575 frames split as minute 1, second 1,
    // frame 0.
    const std::uint32_t perMinute = std::uint32_t{cd::kSecondsPerMinute} * cd::kFramesPerSecond;
    out.Write711(at, 0);
    out.Write711(at + 1, static_cast<std::uint8_t>(frames / perMinute));
    out.Write711(at + 2,
                 static_cast<std::uint8_t>(frames / cd::kFramesPerSecond % cd::kSecondsPerMinute));
    out.Write711(at + 3, static_cast<std::uint8_t>(frames % cd::kFramesPerSecond));
}

// Writes four bytes either way: the MSF form, or the block number big-endian.
void WriteAddress(ByteWriter& out, std::size_t at, std::uint32_t lba, bool msf) {
    if (msf) {
        WriteMsf(out, at, lba);
    } else {
        out.Write732(at, lba);
    }
}

// The Q sub-channel current-position ADR, plus the data-track bit for data tracks; audio tracks
// carry the ADR alone.
std::uint8_t TrackControl(const EmulatedTrack& track) {
    return kAdrQPosition | (track.mode == TrackMode::kData ? kDataControl : 0);
}

// Index of the first track of session.
std::size_t FirstTrackOf(const EmulatedDiscState& state, std::uint8_t session) {
    // Returns tracks.size() when no track has that session; on a blank disc that gives 0, which
    // WriteDiscStatus overwrites anyway.
    const auto found =
        std::find_if(state.tracks.begin(), state.tracks.end(),
                     [session](const EmulatedTrack& t) { return t.session == session; });
    return static_cast<std::size_t>(found - state.tracks.begin());
}

void WriteDiscStatus(ByteWriter& out, const EmulatedDiscState& state) {
    const auto trackCount = static_cast<std::uint8_t>(state.tracks.size());
    const std::uint8_t session = state.LastSession();
    const bool erasable = state.medium == EmulatedMedium::kCdRw;
    // The defaults describe a disc whose last session is closed: the session count is the last
    // session's number, and the tracks run from that session's first to the disc's last. Tracks in
    // sessions 1, 1, 2 give 2 sessions, first track 3, last track 3.
    std::uint8_t lastState = kLastSessionComplete;
    std::uint8_t sessions = session;
    std::uint8_t firstTrack = static_cast<std::uint8_t>(FirstTrackOf(state, session) + 1);
    std::uint8_t lastTrack = trackCount;
    // A blank disc still reports session 1 and track 1, the ones about to be written.
    if (state.status == DiscStatus::kBlank) {
        lastState = kLastSessionEmpty;
        sessions = firstTrack = lastTrack = 1;
    } else if (state.status == DiscStatus::kAppendable && state.sessionOpen) {
        lastState = kLastSessionIncomplete;
    } else if (state.status == DiscStatus::kAppendable) {
        // The next session is there, empty, waiting for its first track.
        lastState = kLastSessionEmpty;
        // Two closed tracks in session 1, for example, report 2 sessions with first and last track
        // 3.
        sessions = static_cast<std::uint8_t>(session + 1);
        firstTrack = lastTrack = static_cast<std::uint8_t>(trackCount + 1);
    }
    // Byte 2 holds the erasable bit, the last session state in bits 2 and 3, and the disc status
    // in bits 0 and 1, the enum's values being those codes.
    out.Write711(2, static_cast<std::uint8_t>((erasable ? 0x10 : 0) | lastState << 2 |
                                              static_cast<std::uint8_t>(state.status)));
    // The first track on the disc is always 1.
    out.Write711(3, 1);
    out.Write711(4, sessions);
    out.Write711(5, firstTrack);
    out.Write711(6, lastTrack);
}

}  // namespace

// Standard INQUIRY data: peripheral type, removable bit, version and response format, then the
// space-padded vendor, product and revision at bytes 8, 16 and 32.
std::vector<std::uint8_t> InquiryReply(EmulatedDriveKind drive) {
    std::vector<std::uint8_t> reply(kInquiryBytes, 0);
    ByteWriter out(reply);
    out.Write711(0, kCdDevice);
    out.Write711(1, kRemovable);
    out.Write711(2, kSpc3);
    out.Write711(3, kResponseFormat);
    // The additional length counts the bytes after byte 4, 31 here.
    out.Write711(4, static_cast<std::uint8_t>(kInquiryBytes - 5));
    out.WriteText(8, kVendor);
    // The product names the drive kind, padded with spaces to its 16 bytes.
    std::string product(drive == EmulatedDriveKind::kCdRw ? "Emulated CD-RW" : "Emulated CD-R");
    product.resize(kProductBytes, ' ');
    out.WriteText(16, product);
    out.WriteText(32, kRevision);
    return reply;
}

std::vector<std::uint16_t> WriterSpeeds(const EmulatedWriterFeatures& writer) {
    std::vector<std::uint16_t> speeds;
    std::copy_if(kEmulatedWriteSpeeds.begin(), kEmulatedWriteSpeeds.end(),
                 std::back_inserter(speeds), [&writer](std::uint16_t speed) {
                     return writer.maxWriteSpeed == 0 || speed <= writer.maxWriteSpeed;
                 });
    // The list is never empty and is led by the maximum: a maximum of 5000 keeps 4234, 2822 and
    // 1411 and puts 5000 first; 1000 keeps nothing and yields just 1000; 0 keeps all five and adds
    // nothing. Callers rely on front() and back().
    if (speeds.empty() || (writer.maxWriteSpeed != 0 && speeds.front() != writer.maxWriteSpeed)) {
        speeds.insert(speeds.begin(), writer.maxWriteSpeed);
    }
    return speeds;
}

std::vector<std::uint8_t> CapabilitiesReply(EmulatedDriveKind drive,
                                            const EmulatedWriterFeatures& writer,
                                            std::uint16_t readSpeed, std::uint16_t writeSpeed) {
    const std::vector<std::uint16_t> speeds = WriterSpeeds(writer);
    // With descriptors the page runs to byte 32 plus four bytes a speed: five speeds make 52 bytes
    // and a 60-byte reply whose header length reads 58.
    const std::size_t pageBytes = writer.speedDescriptors
                                      ? kSpeedDescriptorsOffset + 4 * speeds.size()
                                      : kShortCapabilitiesPageBytes;
    std::vector<std::uint8_t> reply(kModeHeaderBytes + pageBytes, 0);
    ByteWriter out(reply);
    out.Write722(0, static_cast<std::uint16_t>(reply.size() - 2));
    const std::size_t page = kModeHeaderBytes;
    out.Write711(page, kCapabilitiesPage);
    // The page length excludes the page's own two leading bytes.
    out.Write711(page + 1, static_cast<std::uint8_t>(pageBytes - 2));
    out.Write711(page + 2, 0x07);  // reads CD-R, CD-RW, Mode 2 Form 1 and 2
    // Writes CD-R, CD-RW on a CD-RW drive only, and test writes where it can.
    out.Write711(page + 3,
                 static_cast<std::uint8_t>((drive == EmulatedDriveKind::kCdRw ? 0x03 : 0x01) |
                                           (writer.testWrite ? kTestWriteCapability : 0)));
    // Audio play, multiple sessions, and buffer underrun protection where it has it.
    out.Write711(page + 4,
                 static_cast<std::uint8_t>(0x41 | (writer.bufferUnderrunFree ? 0x80 : 0)));
    out.Write711(page + 5, 0x03);  // CD-DA read, accurately
    out.Write711(page + 6, 0x29);  // tray, eject, lock
    // Byte 8 holds the maximum read speed, 12 the buffer size, 14 the current read speed, 18 the
    // maximum write speed taken as the fastest listed, and 20 the current write speed.
    out.Write722(page + 8, kEmulatedMaxReadSpeed);
    out.Write722(page + 12, kBufferKilobytes);
    out.Write722(page + 14, readSpeed);
    out.Write722(page + 18, speeds.front());
    out.Write722(page + 20, writeSpeed);
    // The shorter page of the older standards stops here, after the current write speed.
    if (!writer.speedDescriptors) {
        return reply;
    }
    out.Write722(page + 28, writeSpeed);
    out.Write722(page + 30, static_cast<std::uint16_t>(speeds.size()));
    // Byte 28 repeats the current write speed in its newer place, byte 30 counts the descriptors,
    // and each four-byte descriptor holds its speed in its last two bytes.
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        out.Write722(page + kSpeedDescriptorsOffset + 4 * i + 2, speeds[i]);
    }
    return reply;
}

std::vector<std::uint8_t> DiscInformationReply(const EmulatedDiscState& state) {
    std::vector<std::uint8_t> reply(kDiscInformationBytes, 0);
    ByteWriter out(reply);
    // The length field excludes its own two bytes.
    out.Write722(0, static_cast<std::uint16_t>(kDiscInformationBytes - 2));
    WriteDiscStatus(out, state);
    out.Write711(7, kUnrestrictedUse);
    // A complete disc has no next lead-in or last lead-out start, so those eight bytes are all
    // ones.
    if (state.status == DiscStatus::kComplete) {
        out.Fill(16, 8, 0xFF);
        return reply;
    }
    // On an appendable disc the next lead-in starts the pause and lead-in sectors before
    // nextWritable: nextWritable N gives N − kPregapSectors − kLeadInSectors, written as MSF.
    const std::int64_t leadIn =
        state.status == DiscStatus::kBlank
            ? kBlankLeadInStart
            : std::int64_t{state.nextWritable} - cd::kPregapSectors - cd::kLeadInSectors;
    WriteMsf(out, 16, leadIn);
    // The last possible lead-out start is the capacity.
    WriteMsf(out, 20, state.capacity);
    return reply;
}

std::optional<std::vector<std::uint8_t>> TocReply(const EmulatedDiscState& state, bool msf,
                                                  std::uint8_t startTrack) {
    const std::size_t count = state.tracks.size();
    // Maps startTrack to a track index: 0xAA asks for the lead-out alone (index count), 0 means
    // from the first track, and n means track n. Three tracks with startTrack 2 give index 1 and
    // descriptors for tracks 2, 3 and the lead-out, 28 bytes.
    const std::size_t first = startTrack == kLeadOutTrack ? count
                              : startTrack == 0           ? 0
                                                          : std::size_t{startTrack} - 1U;
    // There is no table without tracks, and a start past the last track is refused unless it names
    // the lead-out; startTrack 4 on three tracks gives none.
    if (count == 0 || first > count || (first == count && startTrack != kLeadOutTrack)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> reply(kTocHeaderBytes + (count - first + 1) * kTocDescriptorBytes, 0);
    ByteWriter out(reply);
    out.Write722(0, static_cast<std::uint16_t>(reply.size() - 2));
    // The first and last track numbers cover the whole disc, whatever startTrack is.
    out.Write711(2, 1);
    out.Write711(3, static_cast<std::uint8_t>(count));
    std::size_t at = kTocHeaderBytes;
    for (std::size_t i = first; i < count; ++i, at += kTocDescriptorBytes) {
        out.Write711(at + 1, TrackControl(state.tracks[i]));
        out.Write711(at + 2, static_cast<std::uint8_t>(i + 1));
        WriteAddress(out, at + 4, state.tracks[i].start, msf);
    }
    // The lead-out descriptor takes the last track's control and starts where that track ends.
    out.Write711(at + 1, TrackControl(state.tracks.back()));
    out.Write711(at + 2, kLeadOutTrack);
    WriteAddress(out, at + 4, state.tracks.back().End(), msf);
    return reply;
}

std::optional<std::vector<std::uint8_t>> SessionInfoReply(const EmulatedDiscState& state,
                                                          bool msf) {
    if (state.tracks.empty()) {
        return std::nullopt;
    }
    // A session still being written is not yet complete, so the one before it is reported; an open
    // first session still reports session 1.
    std::uint8_t session = state.LastSession();
    if (state.sessionOpen && session > 1) {
        --session;
    }
    const std::size_t first = FirstTrackOf(state, session);
    std::vector<std::uint8_t> reply(kTocHeaderBytes + kTocDescriptorBytes, 0);
    ByteWriter out(reply);
    out.Write722(0, static_cast<std::uint16_t>(reply.size() - 2));
    out.Write711(2, 1);
    // Byte 3 is the reported session's number; byte 2 gives the first session as 1.
    out.Write711(3, session);
    out.Write711(5, TrackControl(state.tracks[first]));
    out.Write711(6, static_cast<std::uint8_t>(first + 1));
    WriteAddress(out, 8, state.tracks[first].start, msf);
    return reply;
}

std::vector<std::uint8_t> CapacityReply(const EmulatedDiscState& state) {
    std::vector<std::uint8_t> reply(8, 0);
    ByteWriter out(reply);
    // The last readable block is one before the last track's end, 0 on a disc without tracks; the
    // block length is the user data sector size.
    out.Write732(0, state.tracks.empty() ? 0 : state.tracks.back().End() - 1);
    out.Write732(4, iso::kSectorSize);
    return reply;
}

}  // namespace nerit::drive
