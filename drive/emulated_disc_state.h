// The state of an emulated drive and its disc (what the drive is, the medium, its sessions and
// tracks, where the next write goes, the faults to inject) and its encoding as the header of
// the disc state file. A decoded header is checked whole: the file is untrusted input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nerit::drive {

enum class EmulatedDriveKind : std::uint8_t { kCdR = 0, kCdRw = 1 };
// A pressed disc (kCdRom) is read only.
enum class EmulatedMedium : std::uint8_t { kNone = 0, kCdR = 1, kCdRw = 2, kCdRom = 3 };
enum class DiscStatus : std::uint8_t { kBlank = 0, kAppendable = 1, kComplete = 2 };
enum class TrackMode : std::uint8_t { kData = 0, kAudio = 1 };
enum class FaultKind : std::uint8_t {
    kUnreadable = 1,
    kWriteError = 2,
    kCorrupt = 3,
    kNotReady = 4,
    kUnitAttention = 5,
};

struct EmulatedTrack {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    TrackMode mode = TrackMode::kData;
    std::uint8_t session = 1;

    std::uint32_t End() const { return start + length; }
};

struct EmulatedFault {
    FaultKind kind = FaultKind::kNotReady;
    // The sector of the sector faults; 0 for the others.
    std::uint32_t lba = 0;
};

inline constexpr char kDiscStateMagic[] = "NERITISO-DISC";
inline constexpr std::uint32_t kDiscStateVersion = 1;
// The header's room; the sectors follow it, each in a slot of a raw sector's size so that a
// sector's place follows from its address alone.
inline constexpr std::uint32_t kDiscHeaderBytes = 4096;
inline constexpr std::uint32_t kSectorSlotBytes = 2352;
inline constexpr std::size_t kMaxTracks = 99;
inline constexpr std::size_t kMaxFaults = 32;
// 99:59:74 less the first track's pause: no CD address lies beyond it.
inline constexpr std::uint32_t kMaxCapacitySectors = 449850;

// What the writer can do beyond writing: the full set by default; an older drive lacks some.
struct EmulatedWriterFeatures {
    bool testWrite = true;
    // The capabilities page lists write speed descriptors.
    bool speedDescriptors = true;
    bool bufferUnderrunFree = true;
    // kB/s; 0 for the drive's own fastest.
    std::uint16_t maxWriteSpeed = 0;
    // Writes take as long as at the speed set, so that a burn can be watched and stopped.
    bool realTime = false;

    friend bool operator==(const EmulatedWriterFeatures&, const EmulatedWriterFeatures&) = default;
};

struct EmulatedDiscState {
    EmulatedDriveKind drive = EmulatedDriveKind::kCdRw;
    EmulatedWriterFeatures writer;
    EmulatedMedium medium = EmulatedMedium::kNone;
    DiscStatus status = DiscStatus::kBlank;
    // A track is being written (it grows with each write); its session is not closed yet.
    bool trackOpen = false;
    bool sessionOpen = false;
    // The last possible start of the lead-out.
    std::uint32_t capacity = 0;
    std::uint32_t nextWritable = 0;
    std::vector<EmulatedTrack> tracks;
    std::vector<EmulatedFault> faults;

    bool HasFault(FaultKind kind) const;
    // Whether a fault of kind lies on a sector of [lba, lba + count).
    bool HasFaultIn(FaultKind kind, std::uint32_t lba, std::uint32_t count) const;
    bool HasFaultAt(FaultKind kind, std::uint32_t lba) const { return HasFaultIn(kind, lba, 1); }
    // The track holding lba; none in a gap or past the last track.
    const EmulatedTrack* TrackAt(std::uint32_t lba) const;
    // The number of the last session that holds a track; 0 on a blank disc.
    std::uint8_t LastSession() const;
    bool Writable() const {
        return medium == EmulatedMedium::kCdR || medium == EmulatedMedium::kCdRw;
    }
    // The bytes of the state file this state needs: its header and every sector's slot.
    std::uint64_t FileBytes() const;
};

std::vector<std::uint8_t> EncodeDiscState(const EmulatedDiscState& state);
// The state from a file's header, the file being fileBytes long; none, with error set, when
// the header is not one this version wrote or names anything beyond the file.
std::optional<EmulatedDiscState> DecodeDiscState(std::span<const std::uint8_t> header,
                                                 std::uint64_t fileBytes, std::string& error);

}  // namespace nerit::drive
