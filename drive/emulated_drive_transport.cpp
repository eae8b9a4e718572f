/*
 * Plays a CD writer over a disc state file. Execute checks the CDB length, Answer decides a sense
 * code, and Execute turns that code into fixed-format sense with a completed status. Answer
 * screens each command in order (INQUIRY, a pending unit attention, a not-ready fault, the
 * commands that need no disc, then the medium check) before AnswerWithMedium dispatches. Writing,
 * closing and blanking change the EmulatedDiscState that disc_ holds and save it through Persist.
 * MODE SELECT fills parameters_, whose test-write and multisession flags shape Write and
 * CloseTrackSession; a test write only advances simulatedNext_.
 */
#include "drive/emulated_drive_transport.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/byte_reader.h"
#include "core/cd_sector_layout.h"
#include "core/iso9660.h"
#include "drive/emulated_drive_replies.h"
#include "drive/mmc_constants.h"

namespace nerit::drive {

namespace {

using mmc::kBlank;
using mmc::kCapabilitiesPage;
using mmc::kCloseSession;
using mmc::kCloseTrack;
using mmc::kCloseTrackSession;
using mmc::kInquiry;
using mmc::kModeSelect10;
using mmc::kModeSense10;
using mmc::kPageFormatBit;
using mmc::kRead10;
using mmc::kReadCapacity;
using mmc::kReadCd;
using mmc::kReadCdUserDataOnly;
using mmc::kReadDiscInformation;
using mmc::kReadToc;
using mmc::kRezeroUnit;
using mmc::kSavePagesBit;
using mmc::kSetCdSpeed;
using mmc::kStartStopUnit;
using mmc::kSynchronizeCache;
using mmc::kTestUnitReady;
using mmc::kTocMsfBit;
using mmc::kWrite10;

// These commands are answered with no disc in the drive.
constexpr std::array<std::uint8_t, 5> kMediumFreeCommands = {kInquiry, kStartStopUnit, kModeSense10,
                                                             kModeSelect10, kSetCdSpeed};
// These opcodes need a disc; an opcode on neither list gets kInvalidOpcode.
constexpr std::array<std::uint8_t, 11> kMediumCommands = {
    kTestUnitReady, kRezeroUnit,          kReadCapacity,      kRead10, kWrite10, kSynchronizeCache,
    kReadToc,       kReadDiscInformation, kCloseTrackSession, kBlank,  kReadCd};

constexpr std::uint8_t kAllPages = 0x3F;
constexpr std::uint8_t kBlankFull = 0;
constexpr std::uint8_t kBlankMinimal = 1;
// READ CD: the expected sector type (byte 1 bits 2 to 4) and the user data only flag (byte 9).
constexpr std::uint8_t kAnySector = 0;
constexpr std::uint8_t kCdDaSector = 1;
constexpr std::uint8_t kMode1Sector = 2;

bool Listed(std::span<const std::uint8_t> opcodes, std::uint8_t opcode) {
    return std::find(opcodes.begin(), opcodes.end(), opcode) != opcodes.end();
}

// The reply, cut to the allocation length and to the buffer.
SenseCode Reply(CDC_COMMAND& command, std::span<const std::uint8_t> reply, std::size_t allocation) {
    // The copy is the shortest of the reply, the allocation length and the buffer; buffer bytes
    // beyond it are left as they were, and the cut is not reported.
    const std::size_t length = std::min({reply.size(), allocation, command.dataIn.size()});
    std::copy_n(reply.begin(), length, command.dataIn.begin());
    return kNoSense;
}

// The fastest speed of the writer's that is not above asked; its slowest when all are.
std::uint16_t NearestWriteSpeed(const EmulatedWriterFeatures& writer, std::uint16_t asked) {
    // The speeds run fastest first, so the first one not above asked is the nearest: asked 5000
    // with no maximum gives 4234, while asked 1000 finds none and falls back to 1411, the slowest.
    const std::vector<std::uint16_t> speeds = WriterSpeeds(writer);
    const auto found = std::find_if(speeds.begin(), speeds.end(),
                                    [asked](std::uint16_t speed) { return speed <= asked; });
    return found == speeds.end() ? speeds.back() : *found;
}

}  // namespace

// Starts at full read speed and the writer's fastest write speed. A unit attention fault is armed
// only here, so it is reported once per transport, on the first command other than INQUIRY.
EmulatedDriveTransport::EmulatedDriveTransport(std::unique_ptr<EmulatedDisc> disc)
    : disc_(std::move(disc)),
      readSpeed_(kEmulatedMaxReadSpeed),
      writeSpeed_(WriterSpeeds(disc_->State().writer).front()),
      unitAttention_(disc_->State().HasFault(FaultKind::kUnitAttention)) {}

bool EmulatedDriveTransport::Execute(CDC_COMMAND& command) {
    // A CDB of no bytes or more than kMaxCdbBytes is refused with no status or sense written;
    // every other command completes, and its outcome travels only in the sense data.
    if (command.cdbLength == 0 || command.cdbLength > kMaxCdbBytes) {
        return false;
    }
    const std::array<std::uint8_t, kSenseBytes> sense = FixedSense(Answer(command));
    // The sense is cut to the caller's sense length.
    std::copy_n(sense.begin(), std::min<std::size_t>(command.senseLength, kSenseBytes),
                command.sense.begin());
    command.status = kStatusCompleted;
    return true;
}

SenseCode EmulatedDriveTransport::Answer(CDC_COMMAND& command) {
    const ByteReader cdb(command.cdb);
    const std::uint8_t opcode = command.cdb[0];
    // INQUIRY answers whatever the unit's state, as the standard asks, and so names the drive.
    if (opcode == kInquiry) {
        // A set EVPD bit asks for a vital product data page, and the drive serves none.
        if ((command.cdb[1] & 0x01) != 0) {
            return kInvalidFieldInCdb;
        }
        return Reply(command, InquiryReply(disc_->State().drive), cdb.Read722(3));
    }
    // Reports the attention once and clears it; the command that meets it is not carried out.
    if (std::exchange(unitAttention_, false)) {
        return kMediumChanged;
    }
    // A not-ready fault blocks every command but INQUIRY, including those that need no disc.
    if (disc_->State().HasFault(FaultKind::kNotReady)) {
        return kNotReady;
    }
    if (Listed(kMediumFreeCommands, opcode)) {
        switch (opcode) {
            case kModeSense10:
                return ModeSense(command);
            case kModeSelect10:
                return ModeSelect(command);
            case kSetCdSpeed:
                return SetSpeed(command);
            // START STOP UNIT is accepted and does nothing; INQUIRY never reaches this switch.
            default:
                return kNoSense;
        }
    }
    if (!Listed(kMediumCommands, opcode)) {
        return kInvalidOpcode;
    }
    if (disc_->State().medium == EmulatedMedium::kNone) {
        return kNoMedium;
    }
    return AnswerWithMedium(command);
}

SenseCode EmulatedDriveTransport::AnswerWithMedium(CDC_COMMAND& command) {
    const ByteReader cdb(command.cdb);
    switch (command.cdb[0]) {
        case kReadCapacity:
            // READ CAPACITY has no allocation length in its CDB, so the buffer size bounds the
            // copy.
            return Reply(command, CapacityReply(disc_->State()), command.dataIn.size());
        case kRead10:
            // READ(10) takes the address from bytes 2–5 and the count from bytes 7–8, and reads
            // data sectors only.
            return ReadSectors(command, cdb.Read732(2), cdb.Read722(7), false);
        case kWrite10:
            return Write(command);
        case kSynchronizeCache:
            // Saves the state and flushes it.
            return Persist(true);
        case kReadToc:
            return ReadToc(command);
        case kReadDiscInformation:
            // Only data type 0, standard disc information, is served.
            if ((command.cdb[1] & 0x07) != 0) {
                return kInvalidFieldInCdb;
            }
            return Reply(command, DiscInformationReply(disc_->State()), cdb.Read722(7));
        case kCloseTrackSession:
            return CloseTrackSession(command);
        case kBlank:
            return Blank(command);
        case kReadCd:
            return ReadCd(command);
        // TEST UNIT READY and REZERO UNIT land here: getting past the ready and medium checks is
        // their answer.
        default:
            return kNoSense;
    }
}

SenseCode EmulatedDriveTransport::ModeSense(CDC_COMMAND& command) {
    // The page code is the low six bits; asking for all pages returns the capabilities page alone.
    const std::uint8_t page = command.cdb[2] & 0x3F;
    if (page != kCapabilitiesPage && page != kAllPages) {
        return kInvalidFieldInCdb;
    }
    return Reply(
        command,
        CapabilitiesReply(disc_->State().drive, disc_->State().writer, readSpeed_, writeSpeed_),
        ByteReader(command.cdb).Read722(7));
}

SenseCode EmulatedDriveTransport::ModeSelect(const CDC_COMMAND& command) {
    // Page format must be set and save pages clear.
    if ((command.cdb[1] & kPageFormatBit) == 0 || (command.cdb[1] & kSavePagesBit) != 0) {
        return kInvalidFieldInCdb;
    }
    const std::size_t length = ByteReader(command.cdb).Read722(7);
    // A parameter list longer than the data sent is refused before parsing.
    if (length > command.dataOut.size()) {
        return kParameterListLength;
    }
    // The parsed settings go to parameters_, which Write and CloseTrackSession read later.
    return ParseWriteParameters(command.dataOut.first(length), disc_->State().writer, parameters_);
}

SenseCode EmulatedDriveTransport::SetSpeed(const CDC_COMMAND& command) {
    const ByteReader cdb(command.cdb);
    // The read speed from bytes 2–3 is capped at the drive's maximum. The write speed from bytes
    // 4–5 snaps to the nearest listed speed not above it, so 0xFFFF gives the fastest.
    readSpeed_ = std::min(cdb.Read722(2), kEmulatedMaxReadSpeed);
    const std::uint16_t write = cdb.Read722(4);
    writeSpeed_ = NearestWriteSpeed(disc_->State().writer, write);
    return kNoSense;
}

SenseCode EmulatedDriveTransport::ReadToc(CDC_COMMAND& command) {
    const ByteReader cdb(command.cdb);
    const bool msf = (command.cdb[1] & kTocMsfBit) != 0;
    // The format's place in the current standard, else the older one in the control byte.
    std::uint8_t format = command.cdb[2] & 0x0F;
    if (format == 0) {
        format = command.cdb[9] >> 6;
    }
    std::optional<std::vector<std::uint8_t>> reply;
    // Only format 0 (the table) and format 1 (session information) are served; any other format
    // leaves reply empty and is answered as an invalid field.
    if (format == 0) {
        reply = TocReply(disc_->State(), msf, command.cdb[6]);
    } else if (format == 1) {
        reply = SessionInfoReply(disc_->State(), msf);
    }
    if (!reply) {
        return kInvalidFieldInCdb;
    }
    return Reply(command, *reply, cdb.Read722(7));
}

SenseCode EmulatedDriveTransport::ReadSectors(CDC_COMMAND& command, std::uint32_t lba,
                                              std::uint32_t count, bool audioAllowed) {
    const EmulatedDiscState& state = disc_->State();
    std::size_t at = 0;
    // The sector is counted in 64 bits so that lba + count cannot wrap; the address is then
    // clamped to 32 bits for the lookups.
    for (std::uint64_t sector = lba; sector < std::uint64_t{lba} + count; ++sector) {
        const auto address =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(sector, UINT32_MAX));
        // Each sector must lie in a track whose mode fits the command: audio tracks only through
        // CD-DA READ CD, data tracks only otherwise.
        const EmulatedTrack* track = state.TrackAt(address);
        if (track == nullptr) {
            return kAddressOutOfRange;
        }
        if ((track->mode == TrackMode::kAudio) != audioAllowed) {
            return kIllegalModeForTrack;
        }
        // An unreadable fault fails the command before anything is read from that sector.
        if (state.HasFaultAt(FaultKind::kUnreadable, address)) {
            return kReadError;
        }
        // Audio sectors come raw; data sectors come as user data only.
        const std::size_t size = audioAllowed ? iso::kRawSectorSize : iso::kSectorSize;
        // Sectors that do not fit in the buffer are still checked but not copied, so a short
        // buffer gets the leading whole sectors. at never passes the buffer size, so the
        // subtraction cannot wrap.
        if (command.dataIn.size() - at >= size) {
            if (!disc_->ReadSector(address, command.dataIn.subspan(at, size))) {
                return kReadError;
            }
            at += size;
        }
    }
    return kNoSense;
}

SenseCode EmulatedDriveTransport::ReadCd(CDC_COMMAND& command) {
    const ByteReader cdb(command.cdb);
    // The expected sector type comes from byte 1, bits 2–4.
    const std::uint8_t expected = (command.cdb[1] >> 2) & 0x07;
    // Only the user-data-only selection in byte 9 is served.
    if (command.cdb[9] != kReadCdUserDataOnly) {
        return kInvalidFieldInCdb;
    }
    if (expected != kAnySector && expected != kCdDaSector && expected != kMode1Sector) {
        return kIllegalModeForTrack;
    }
    // The transfer length spans bytes 6–8, 24 bits. Any sector type reads as data, so only CD-DA
    // reaches audio tracks.
    const std::uint32_t count = std::uint32_t{command.cdb[6]} << 16 | cdb.Read722(7);
    return ReadSectors(command, cdb.Read732(2), count, expected == kCdDaSector);
}

SenseCode EmulatedDriveTransport::Write(const CDC_COMMAND& command) {
    const ByteReader cdb(command.cdb);
    const std::uint32_t lba = cdb.Read732(2);
    const std::uint32_t count = cdb.Read722(7);
    EmulatedDiscState& state = disc_->State();
    if (!state.Writable()) {
        return kIncompatibleMedium;
    }
    // The data must hold count whole sectors of user data; any extra bytes are ignored.
    if (command.dataOut.size() < std::size_t{count} * iso::kSectorSize) {
        return kInvalidFieldInCdb;
    }
    // The sum is taken in 64 bits so that an lba near the top cannot wrap below the capacity.
    if (std::uint64_t{lba} + count > state.capacity) {
        return kAddressOutOfRange;
    }
    const bool newTrack = !state.trackOpen;
    // A test write moves on as a write would, though the disc stays as it was.
    const std::uint32_t next =
        parameters_.testWrite ? simulatedNext_.value_or(state.nextWritable) : state.nextWritable;
    // Writes must be sequential. They go only at the next writable address (or the simulated one
    // during a test write), never on a complete disc, and they open no track beyond kMaxTracks.
    if (state.status == DiscStatus::kComplete || lba != next ||
        (newTrack && state.tracks.size() == kMaxTracks)) {
        return kInvalidWriteAddress;
    }
    if (state.HasFaultIn(FaultKind::kWriteError, lba, count)) {
        return kWriteError;
    }
    // A test write only moves simulatedNext_: 32 sectors written at 0 set it to 32, and the next
    // test write must start there. Nothing is stored or saved.
    if (parameters_.testWrite) {
        simulatedNext_ = lba + count;
        return kNoSense;
    }
    // A zero-length write stores nothing and opens no track.
    if (count == 0) {
        return kNoSense;
    }
    if (const SenseCode stored = StoreSectors(lba, count, command.dataOut); stored != kNoSense) {
        return stored;
    }
    // A new track starts at lba, either in the open session or in a new session numbered one past
    // the last. On a blank disc LastSession is 0, so the track gets session 1.
    if (newTrack) {
        const std::uint8_t session = state.LastSession();
        state.tracks.push_back(
            {lba, 0, TrackMode::kData,
             static_cast<std::uint8_t>(state.sessionOpen ? session : session + 1)});
    }
    state.tracks.back().length += count;
    state.nextWritable = lba + count;
    state.status = DiscStatus::kAppendable;
    state.trackOpen = state.sessionOpen = true;
    // The state is saved without a flush; SYNCHRONIZE CACHE, closing and blanking flush.
    return Persist(false);
}

SenseCode EmulatedDriveTransport::StoreSectors(std::uint32_t lba, std::uint32_t count,
                                               std::span<const std::uint8_t> data) {
    // Only count sectors' worth of the data is kept.
    std::span<const std::uint8_t> sectors = data.first(std::size_t{count} * iso::kSectorSize);
    const EmulatedDiscState& state = disc_->State();
    // The data is copied only when a corrupt fault lies in range, and each faulted sector is
    // inverted there. With lba 100, count 4 and a fault at 102, the block at offset 2 ×
    // kSectorSize is inverted.
    if (state.HasFaultIn(FaultKind::kCorrupt, lba, count)) {
        corrupted_.assign(sectors.begin(), sectors.end());
        for (std::uint32_t i = 0; i < count; ++i) {
            if (state.HasFaultAt(FaultKind::kCorrupt, lba + i)) {
                // Every byte differs from what was sent, so no comparison can miss the damage.
                const auto sector =
                    std::span(corrupted_)
                        .subspan(std::size_t{i} * iso::kSectorSize, iso::kSectorSize);
                std::transform(sector.begin(), sector.end(), sector.begin(),
                               [](std::uint8_t byte) { return static_cast<std::uint8_t>(~byte); });
            }
        }
        sectors = corrupted_;
    }
    return disc_->WriteDataSectors(lba, sectors) ? kNoSense : kWriteError;
}

SenseCode EmulatedDriveTransport::CloseTrackSession(const CDC_COMMAND& command) {
    // The function in byte 2, bits 0–2, must be nonzero and hold only the close-track and
    // close-session bits.
    const std::uint8_t function = command.cdb[2] & 0x07;
    EmulatedDiscState& state = disc_->State();
    if (function == 0 || (function & ~(kCloseTrack | kCloseSession)) != 0) {
        return kInvalidFieldInCdb;
    }
    if (!state.Writable()) {
        return kIncompatibleMedium;
    }
    // Any close ends the open track and the run of test writes, so a later test write starts again
    // from nextWritable.
    state.trackOpen = false;
    simulatedNext_.reset();
    // Closing a session that is not open changes nothing further.
    if ((function & kCloseSession) != 0 && state.sessionOpen) {
        state.sessionOpen = false;
        // The next session would start one session gap after the last track's end. It is offered
        // only when MODE SELECT set multisession and it lies below the capacity; otherwise the
        // disc is complete and nextWritable moves to the capacity.
        const std::uint64_t next =
            std::uint64_t{state.tracks.back().End()} + cd::kSessionGapSectors;
        const bool another = parameters_.multisession && next < state.capacity;
        state.status = another ? DiscStatus::kAppendable : DiscStatus::kComplete;
        state.nextWritable = another ? static_cast<std::uint32_t>(next) : state.capacity;
    }
    return Persist(true);
}

SenseCode EmulatedDriveTransport::Blank(const CDC_COMMAND& command) {
    // Full and minimal blanking both clear the whole disc here.
    const std::uint8_t type = command.cdb[1] & 0x07;
    EmulatedDiscState& state = disc_->State();
    if (type != kBlankFull && type != kBlankMinimal) {
        return kInvalidFieldInCdb;
    }
    // Only a CD-RW medium in a CD-RW drive can be blanked.
    if (state.drive != EmulatedDriveKind::kCdRw || state.medium != EmulatedMedium::kCdRw) {
        return kIncompatibleMedium;
    }
    // The state is cleared in memory before erasing; if erasing fails, the cleared state is not
    // saved.
    state.tracks.clear();
    state.status = DiscStatus::kBlank;
    state.trackOpen = state.sessionOpen = false;
    state.nextWritable = 0;
    if (!disc_->EraseSectors()) {
        return kWriteError;
    }
    return Persist(true);
}

SenseCode EmulatedDriveTransport::Persist(bool sync) {
    // Sync runs only when asked and only after a successful save; either one failing is a write
    // error.
    return disc_->SaveState() && (!sync || disc_->Sync()) ? kNoSense : kWriteError;
}

}  // namespace nerit::drive
