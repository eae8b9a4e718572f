/*
 * Builds a disc state file from an EmulatedDiscRecipe, and parses the text names for disc kinds,
 * faults and writer features. DiscBuilder works in two steps. Plan checks the recipe, lays out
 * tracks, capacity and status in an EmulatedDiscState, and opens the images it needs. Build then
 * creates the file with that state, and Fill copies each image into its track's sectors and writes
 * generated samples into audio tracks before Sync. Pressed kinds end at their last track, while
 * recordable kinds keep the recipe's sector count as their capacity.
 */
#include "drive/emulated_disc_factory.h"

#include <array>
#include <charconv>
#include <memory>
#include <utility>

#include "core/cd_sector_layout.h"
#include "core/image_containers.h"
#include "core/iso9660.h"
#include "drive/emulated_disc.h"

namespace nerit::drive {

namespace {

// The number of tracks on an audio-only disc; a mixed disc instead adds kMixedAudioTracks after
// its data track.
constexpr std::uint32_t kAudioTracks = 3;
constexpr std::uint32_t kMixedAudioTracks = 2;
// A closed disc made without an image holds one track of this many blank sectors.
constexpr std::uint32_t kShortestTrackSectors = 300;
// Sectors read from the image per call in CopyImage, which sizes its buffer as this many
// kSectorSize sectors.
constexpr std::uint32_t kCopyChunkSectors = 32;

// Looked up by exact, case-sensitive match in EmulatedDiscKindNamed.
constexpr std::array<std::pair<std::string_view, EmulatedDiscKind>, 8> kKindNames = {{
    {"empty", EmulatedDiscKind::kEmpty},
    {"cdr", EmulatedDiscKind::kCdR},
    {"cdrw", EmulatedDiscKind::kCdRw},
    {"closed-cdr", EmulatedDiscKind::kClosedCdR},
    {"data", EmulatedDiscKind::kData},
    {"two-session", EmulatedDiscKind::kTwoSession},
    {"audio", EmulatedDiscKind::kAudio},
    {"mixed", EmulatedDiscKind::kMixed},
}};

constexpr std::array<std::pair<std::string_view, FaultKind>, 5> kFaultNames = {{
    {"unreadable", FaultKind::kUnreadable},
    {"write-error", FaultKind::kWriteError},
    {"corrupt", FaultKind::kCorrupt},
    {"not-ready", FaultKind::kNotReady},
    {"unit-attention", FaultKind::kUnitAttention},
}};

// The fault kinds that name one sector and so need "=LBA" in their text; the other kinds take no
// number.
bool TakesSector(FaultKind kind) {
    return kind == FaultKind::kUnreadable || kind == FaultKind::kWriteError ||
           kind == FaultKind::kCorrupt;
}

// An image's logical sectors, to be stored from a track's start on.
struct ImageTrack {
    // Opened in whichever container NewContainerForName picks for the path; its logical bytes are
    // read as kSectorSize sectors.
    std::unique_ptr<SectorMappedFile> image;
    std::uint32_t sectors = 0;
    // The disc address of the image's sector 0, set by AddImage after OpenImage returns.
    std::uint32_t start = 0;
};

std::optional<ImageTrack> OpenImage(const std::string& path, std::string& error) {
    ImageTrack track{NewContainerForName(path), 0, 0};
    if (!track.image->Open(path, "rb")) {
        error = path + ": cannot be read as an image";
        return std::nullopt;
    }
    // Rounds up to whole sectors, so a trailing part sector counts as a full one.
    const std::uint64_t sectors =
        (track.image->LogicalSize() + iso::kSectorMask) / iso::kSectorSize;
    // An empty image is refused under the same message. The 64-bit count is checked before it is
    // narrowed to 32 bits.
    if (sectors == 0 || sectors > kMaxCapacitySectors) {
        error = path + ": too large for a CD";
        return std::nullopt;
    }
    track.sectors = static_cast<std::uint32_t>(sectors);
    return track;
}

// Reads chunk by chunk but writes sector by sector through WriteSector, each to track.start plus
// its index, so a second-session image's sector 0 lands at that session's start.
bool CopyImage(EmulatedDisc& disc, ImageTrack& track, std::string& error) {
    std::vector<std::uint8_t> chunk(std::size_t{kCopyChunkSectors} * iso::kSectorSize);
    for (std::uint32_t done = 0; done < track.sectors; done += kCopyChunkSectors) {
        // The last chunk may be short: 70 sectors copy as 32, 32 and 6.
        const std::uint32_t count = std::min(kCopyChunkSectors, track.sectors - done);
        // The span covers only count sectors, so the short last read asks the image for no more
        // than it holds.
        const std::span<std::uint8_t> sectors(chunk.data(), std::size_t{count} * iso::kSectorSize);
        if (track.image->ReadSectors(done, sectors) != ResultCode::kSuccess) {
            error = "the image's sector " + std::to_string(done) + " cannot be read";
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!disc.WriteSector(
                    track.start + done + i,
                    sectors.subspan(std::size_t{i} * iso::kSectorSize, iso::kSectorSize))) {
                error = "the disc state file cannot be written";
                return false;
            }
        }
    }
    return true;
}

// Samples that differ from sector to sector, so that a read of the wrong one shows.
bool FillAudio(EmulatedDisc& disc, const EmulatedTrack& track) {
    // Each audio sector is kRawSectorSize bytes, byte i holding (lba * 7 + i) mod 256. Sector 1
    // starts 7, 8, 9 and sector 2 starts 14, 15, 16, so neighbouring sectors differ.
    std::vector<std::uint8_t> sector(iso::kRawSectorSize);
    for (std::uint32_t lba = track.start; lba < track.End(); ++lba) {
        for (std::size_t i = 0; i < sector.size(); ++i) {
            sector[i] = static_cast<std::uint8_t>(lba * 7U + i);
        }
        if (!disc.WriteSector(lba, sector)) {
            return false;
        }
    }
    return true;
}

void AddAudioTracks(EmulatedDiscState& state, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each track starts where the previous one ends, with no gap; on a mixed disc the first
        // audio track starts right after the data track.
        const std::uint32_t start = state.tracks.empty() ? 0 : state.tracks.back().End();
        state.tracks.push_back({start, kAudioTrackSectors, TrackMode::kAudio, 1});
    }
}

// A blank recordable disc: no tracks, only the capacity set, every other field at its
// EmulatedDiscState default.
EmulatedDiscState Recordable(EmulatedDriveKind drive, EmulatedMedium medium,
                             std::uint32_t sectors) {
    EmulatedDiscState state;
    state.drive = drive;
    state.medium = medium;
    state.capacity = sectors;
    return state;
}

// A pressed disc ends with its last track.
void Press(EmulatedDiscState& state) {
    // Reads tracks.back(), so there must be at least one track. Both callers add their tracks
    // before calling it.
    state.medium = EmulatedMedium::kCdRom;
    state.status = DiscStatus::kComplete;
    // capacity and nextWritable both become the end of the last track, leaving no room to write.
    state.capacity = state.nextWritable = state.tracks.back().End();
}

// Holds the recipe and the error string by reference, so it must not outlive the MakeEmulatedDisc
// call. images_ keeps the opened images from Plan until Fill.
class DiscBuilder {
  public:
    DiscBuilder(const EmulatedDiscRecipe& recipe, std::string& error)
        : recipe_(recipe), error_(error) {}

    bool Build(const std::string& path) {
        if (!Plan()) {
            return false;
        }
        // Faults and writer features are copied after Plan, because Plan may replace state_
        // wholesale with Recordable.
        state_.faults = recipe_.faults;
        state_.writer = recipe_.writer;
        std::unique_ptr<EmulatedDisc> disc = EmulatedDisc::Create(path, state_, error_);
        // Sync runs only after every track is filled. A failed Fill leaves a partly written file
        // at path.
        return disc && Fill(*disc) && disc->Sync();
    }

  private:
    bool Plan() {
        const std::uint32_t sectors = recipe_.sectors;
        // The size is checked for every kind, even pressed ones whose capacity Press later
        // replaces.
        if (sectors == 0 || sectors > kMaxCapacitySectors) {
            error_ = "the disc size must lie between 1 and " + std::to_string(kMaxCapacitySectors);
            return false;
        }
        if (recipe_.faults.size() > kMaxFaults) {
            error_ = "at most " + std::to_string(kMaxFaults) + " faults";
            return false;
        }
        switch (recipe_.kind) {
            // The empty kind keeps state_ as default-constructed, with no medium and no tracks.
            case EmulatedDiscKind::kEmpty:
                return true;
            case EmulatedDiscKind::kCdR:
                state_ = Recordable(EmulatedDriveKind::kCdR, EmulatedMedium::kCdR, sectors);
                return true;
            case EmulatedDiscKind::kCdRw:
                state_ = Recordable(EmulatedDriveKind::kCdRw, EmulatedMedium::kCdRw, sectors);
                return true;
            case EmulatedDiscKind::kClosedCdR:
                return PlanClosed(sectors);
            case EmulatedDiscKind::kAudio:
                AddAudioTracks(state_, kAudioTracks);
                Press(state_);
                return true;
            // kData, kTwoSession and kMixed all start with a data track made from the first image.
            default:
                return PlanPressed();
        }
    }

    bool PlanClosed(std::uint32_t sectors) {
        state_ = Recordable(EmulatedDriveKind::kCdR, EmulatedMedium::kCdR, sectors);
        // Without an image, the closed disc holds one blank track of kShortestTrackSectors; with
        // one, the track is exactly as long as the image.
        std::uint32_t length = kShortestTrackSectors;
        if (!recipe_.image.empty() && !AddImage(recipe_.image, 0)) {
            return false;
        }
        if (!images_.empty()) {
            length = images_.front().sectors;
        }
        if (length > sectors) {
            error_ = "the disc is smaller than its track";
            return false;
        }
        state_.tracks.push_back({0, length, TrackMode::kData, 1});
        state_.status = DiscStatus::kComplete;
        // nextWritable at the capacity leaves nothing writable after the track, even when the
        // track ends sooner.
        state_.nextWritable = sectors;
        return true;
    }

    bool PlanPressed() {
        if (!AddImage(recipe_.image, 0)) {
            return false;
        }
        state_.tracks.push_back({0, images_.front().sectors, TrackMode::kData, 1});
        if (recipe_.kind == EmulatedDiscKind::kMixed) {
            AddAudioTracks(state_, kMixedAudioTracks);
        }
        if (recipe_.kind == EmulatedDiscKind::kTwoSession) {
            // The second session begins cd::kSessionGapSectors after the first track. A
            // 1000-sector first image puts it at 1000 + kSessionGapSectors.
            const std::uint32_t start = state_.tracks.front().End() + cd::kSessionGapSectors;
            if (!AddImage(recipe_.secondImage, start)) {
                return false;
            }
            // The sum is taken in 64 bits, so start plus length cannot wrap before the comparison.
            if (std::uint64_t{start} + images_.back().sectors > kMaxCapacitySectors) {
                error_ = "the two sessions do not fit on a CD";
                return false;
            }
            // Session 2 directly after session 1, the only step up that TracksFit accepts.
            state_.tracks.push_back({start, images_.back().sectors, TrackMode::kData, 2});
        }
        Press(state_);
        return true;
    }

    bool AddImage(const std::string& path, std::uint32_t start) {
        std::optional<ImageTrack> image = OpenImage(path, error_);
        if (!image) {
            return false;
        }
        image->start = start;
        images_.push_back(std::move(*image));
        return true;
    }

    bool Fill(EmulatedDisc& disc) {
        // Images are copied first, then audio. The audio tracks never overlap image tracks, since
        // AddAudioTracks starts each one after the last track.
        for (ImageTrack& image : images_) {
            if (!CopyImage(disc, image, error_)) {
                return false;
            }
        }
        for (const EmulatedTrack& track : state_.tracks) {
            if (track.mode == TrackMode::kAudio && !FillAudio(disc, track)) {
                error_ = "the disc state file cannot be written";
                return false;
            }
        }
        return true;
    }

    const EmulatedDiscRecipe& recipe_;
    std::string& error_;
    EmulatedDiscState state_;
    std::vector<ImageTrack> images_;
};

}  // namespace

std::optional<EmulatedDiscKind> EmulatedDiscKindNamed(std::string_view name) {
    for (const auto& [text, kind] : kKindNames) {
        if (text == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<EmulatedFault> EmulatedFaultNamed(std::string_view text) {
    // Without '=', find gives npos and substr keeps the whole text as the name.
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    for (const auto& [known, kind] : kFaultNames) {
        if (known != name) {
            continue;
        }
        // The '=' must appear exactly when the kind takes a sector, so "corrupt" alone or
        // "not-ready=5" give none.
        if (TakesSector(kind) != (equals != std::string_view::npos)) {
            return std::nullopt;
        }
        EmulatedFault fault{kind, 0};
        if (TakesSector(kind)) {
            // The whole remainder must be a number that fits the lba field. "corrupt=",
            // "corrupt=12x" and a value that overflows all give none; from_chars also refuses a
            // leading sign or space.
            const std::string_view number = text.substr(equals + 1);
            const auto [end, problem] =
                std::from_chars(number.data(), number.data() + number.size(), fault.lba);
            if (number.empty() || problem != std::errc{} || end != number.data() + number.size()) {
                return std::nullopt;
            }
        }
        return fault;
    }
    return std::nullopt;
}

std::optional<EmulatedWriterFeatures> EmulatedWriterNamed(std::string_view text) {
    constexpr std::string_view kMaxWrite = "max-write=";
    EmulatedWriterFeatures writer;
    // Splits on commas, starting from the EmulatedWriterFeatures defaults; each feature turns one
    // off or sets the speed. A trailing comma just ends the loop, but an empty piece, as in
    // "a,,b", matches nothing and gives none.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view feature = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (feature == "no-test-write") {
            writer.testWrite = false;
        } else if (feature == "no-speed-list") {
            writer.speedDescriptors = false;
        } else if (feature == "no-burn-proof") {
            writer.bufferUnderrunFree = false;
        } else if (feature.starts_with(kMaxWrite)) {
            const std::string_view number = feature.substr(kMaxWrite.size());
            const auto [end, problem] =
                std::from_chars(number.data(), number.data() + number.size(), writer.maxWriteSpeed);
            // Zero is refused as a speed, as is any text that is not wholly a number in range.
            if (number.empty() || problem != std::errc{} || end != number.data() + number.size() ||
                writer.maxWriteSpeed == 0) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return writer;
}

// A two-session disc needs a first image as well as its second.
bool NeedsImage(EmulatedDiscKind kind) {
    return kind == EmulatedDiscKind::kData || kind == EmulatedDiscKind::kTwoSession ||
           kind == EmulatedDiscKind::kMixed;
}

bool NeedsSecondImage(EmulatedDiscKind kind) {
    return kind == EmulatedDiscKind::kTwoSession;
}

bool MakeEmulatedDisc(const std::string& path, const EmulatedDiscRecipe& recipe,
                      std::string& error) {
    // The builder is a temporary; error gets its message through the reference the builder holds.
    return DiscBuilder(recipe, error).Build(path);
}

}  // namespace nerit::drive
