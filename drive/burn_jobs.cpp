/*
 * Runs a burn as a fixed sequence: check the writer and disc, open the image, send the write
 * parameters and a speed, write the image from LBA 0 in chunks, close the track and session, then
 * optionally read the disc back and compare. A Burn object holds the state the stages share: the
 * open image, its sector count, one chunk buffer used by both writing and verifying, the image's
 * system area and the text of the last drive failure. Run stops at the first stage that is not Ok.
 * BurnThread wraps the run and ejects the disc.
 */
#include "drive/burn_jobs.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "core/image_containers.h"
#include "core/iso9660.h"
#include "drive/burn_drive_check.h"
#include "drive/mmc_commands.h"
#include "drive/sense_data.h"
#include "drive/write_parameters_list.h"

namespace nerit::drive {

namespace {

// The pause before the first track: its sectors lie in front of LBA 0, yet the lead-out's last
// start counts them.
constexpr std::uint32_t kFirstPauseSectors = mmc::kAudioPauseSectors;
// WRITE(10) counts sectors in 16 bits.
constexpr std::uint32_t kMostSectorsPerWrite = std::numeric_limits<std::uint16_t>::max();
// A verify that finds this many differing sectors has said enough.
constexpr std::size_t kReportedDifferences = 8;

std::string DriveSaid(const CDC_HANDLE1& drive) {
    return drive.lastSense.valid ? SenseMessage(drive.lastSense) : "no answer from the drive";
}

// Catches commands that return true but leave a sense key other than no sense or recovered error.
bool DriveReportedFailure(const CDC_HANDLE1& drive) {
    return drive.lastSense.valid && drive.lastSense.key != mmc::kNoSense &&
           drive.lastSense.key != mmc::kRecoveredError;
}

std::uint32_t LeadOutFrames(const CDC_DISC_INFO& disc) {
    const auto& msf = disc.lastLeadOutStart;
    // Converts MSF to frames, one frame per sector: 79:59:74 gives (79*60+59)*75+74 = 359999. Byte
    // 0 is not used.
    return (std::uint32_t{msf[1]} * 60 + msf[2]) * 75 + msf[3];
}

// Cause text for a verify: {100} gives "sector 100 differs from the image", and {100, 205} gives
// "sectors 100, 205 differ from the image".
std::string SectorList(const std::vector<std::uint32_t>& sectors) {
    std::string text = sectors.size() == 1 ? "sector " : "sectors ";
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(sectors[i]);
    }
    return text + (sectors.size() == 1 ? " differs" : " differ") + " from the image";
}

// One burn from its first check to the end of the verify; the caller ejects the disc.
class Burn {
  public:
    Burn(CDC_HANDLE1& drive, const BurnSettings& settings, const Job& job,
         const std::function<void(BurnStage)>& stage)
        : drive_(drive), settings_(settings), job_(job), stage_(stage) {}

    BurnResult Run();

  private:
    Outcome Prepare();
    Outcome OpenImage(std::uint32_t capacity);
    // The image's next sectors, from firstSector on, with the system area as the file holds it.
    bool ReadImage(std::uint64_t firstSector, std::span<std::uint8_t> sectors);
    bool SendWriteParameters();
    Outcome WriteTrack();
    Outcome CloseSession();
    Outcome Verify();
    void Enter(BurnStage stage) const {
        if (stage_) {
            stage_(stage);
        }
    }
    std::uint32_t SectorsPerWrite() const {
        // Uses whole sectors of maxTransfer, at least 1 and at most what WRITE(10) can count.
        // 65536 bytes of 2048-byte sectors give 32.
        return std::clamp<std::uint32_t>(settings_.maxTransfer / iso::kSectorSize, 1,
                                         kMostSectorsPerWrite);
    }

    CDC_HANDLE1& drive_;
    const BurnSettings& settings_;
    const Job& job_;
    const std::function<void(BurnStage)>& stage_;
    bool burnProof_ = false;
    std::unique_ptr<SectorMappedFile> image_;
    // The image's length in sectors. It is also reported in BurnResult, so it stays 0 if the image
    // was never opened.
    std::uint32_t sectors_ = 0;
    // Sized by WriteTrack and reused by Verify for the image's side, so Verify must run after
    // WriteTrack.
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> systemArea_ = std::vector<std::uint8_t>(iso::kSystemAreaBytes);
    // What the drive said to the command that failed, and where.
    std::string failure_;
};

BurnResult Burn::Run() {
    Outcome outcome = Prepare();
    if (outcome.Ok()) {
        outcome = WriteTrack();
    }
    if (outcome.Ok()) {
        outcome = CloseSession();
    }
    // A test write puts nothing on the disc, so there is nothing to read back. verified is true
    // only when a verify ran and succeeded.
    const bool verifying = outcome.Ok() && settings_.verify && !settings_.testWrite;
    if (verifying) {
        outcome = Verify();
    }
    return {outcome, verifying && outcome.Ok(), sectors_};
}

Outcome Burn::Prepare() {
    // A previous speed of 0 keeps a selection whenever the speed list has items. So burn here
    // depends on the writer, the disc and an image path.
    const BurnDriveCheck check = CheckBurnDrive(&drive_, {0, !settings_.imagePath.empty()});
    if (!check.burn) {
        return {ResultCode::kFailed, check.discText};
    }
    // Underrun protection is on only when the user asked for it and the drive offers it.
    burnProof_ = settings_.burnProof && check.burnProof;
    RezeroUnit(drive_);
    CDC_DISC_INFO disc;
    if (!ReadDiscInformation(drive_, disc)) {
        return {ResultCode::kFailed, "the drive tells nothing of its disc"};
    }
    if (Outcome opened = OpenImage(LeadOutFrames(disc)); !opened.Ok()) {
        return opened;
    }
    if (!SendWriteParameters()) {
        return {ResultCode::kFailed,
                "the drive refused the write parameters: " + DriveSaid(drive_)};
    }
    SetCdSpeed(drive_, mmc::kFastestSpeed, settings_.writeSpeed);
    return ResultCode::kSuccess;
}

// capacity: the lead-out's last possible start, counted with the first track's pause.
Outcome Burn::OpenImage(std::uint32_t capacity) {
    image_ = NewContainerForName(settings_.imagePath);
    // Burning only reads the image: a file the user may not change burns as well.
    if (!image_->Open(settings_.imagePath, "rb")) {
        return {ResultCode::kNotImageFile, settings_.imagePath};
    }
    const std::uint64_t sectors = image_->LogicalSize() / iso::kSectorSize;
    // The first track's pause counts against capacity too: the image fits only if its sectors plus
    // the pause go no further than the lead-out's last start. The reported room takes the pause
    // off again and never goes below 0.
    if (sectors + kFirstPauseSectors > capacity) {
        return {
            ResultCode::kNoDiskSpace,
            settings_.imagePath + " needs " + std::to_string(sectors) +
                " sectors, the disc holds " +
                std::to_string(capacity > kFirstPauseSectors ? capacity - kFirstPauseSectors : 0)};
    }
    sectors_ = static_cast<std::uint32_t>(sectors);
    // The containers read the system area as zeros; a hybrid image's partition table or boot
    // code there belongs on the disc too, where the file holds it.
    if (!image_->ReadSystemArea(systemArea_)) {
        // A failed read must not leave stale bytes, so the area is zeroed to match what the
        // container's own reads give.
        std::fill(systemArea_.begin(), systemArea_.end(), std::uint8_t{0});
    }
    return ResultCode::kSuccess;
}

bool Burn::ReadImage(std::uint64_t firstSector, std::span<std::uint8_t> sectors) {
    // Reads in sequence from the file's current position, so calls must come in sector order after
    // a Seek to 0. firstSector is used only to place the system area.
    if (image_->Read(sectors.data(), static_cast<std::uint32_t>(sectors.size())) !=
        sectors.size()) {
        return false;
    }
    const std::uint64_t start = firstSector * iso::kSectorSize;
    // Lays the system area over whatever part of it this span covers. With 2048-byte sectors and a
    // 32768-byte area, a 32-sector read from sector 0 gets all 32768 bytes over its first 16
    // sectors, and a read from sector 32 gets none.
    if (start < systemArea_.size()) {
        const std::size_t length =
            std::min<std::size_t>(sectors.size(), systemArea_.size() - start);
        std::copy_n(systemArea_.begin() + static_cast<std::ptrdiff_t>(start), length,
                    sectors.begin());
    }
    return true;
}

bool Burn::SendWriteParameters() {
    // Sent before writing and again before closing, each time with this burn's test-write and
    // underrun-protection flags.
    const auto list = WriteParametersList(settings_.testWrite, burnProof_);
    return ModeSelect10(drive_, true, false, list);
}

Outcome Burn::WriteTrack() {
    Enter(BurnStage::kWriting);
    const std::uint32_t perWrite = SectorsPerWrite();
    buffer_.resize(std::size_t{perWrite} * iso::kSectorSize);
    // Rewinds the image, because ReadImage reads from wherever the file stands.
    image_->Seek(0, SEEK_SET);
    const Outcome written =
        job_.RunUnits(sectors_, perWrite, [&](std::uint64_t done, std::uint64_t count) {
            const auto bytes = static_cast<std::uint32_t>(count * iso::kSectorSize);
            // Each chunk is count sectors starting at done: the image is read into the front of
            // the buffer and written at the same LBA.
            if (!ReadImage(done, std::span(buffer_).first(bytes))) {
                return ResultCode::kReadFailed;
            }
            const auto lba = static_cast<std::uint32_t>(done);
            if (!WriteSectors(drive_, lba, static_cast<std::uint32_t>(count),
                              std::span(buffer_).first(bytes))) {
                // Kept for the cause, because the callback can only return a code.
                failure_ = "WRITE at sector " + std::to_string(lba) + ": " + DriveSaid(drive_);
                return ResultCode::kDiscWriteFailed;
            }
            return ResultCode::kSuccess;
        });
    // Flushes the drive's cache whatever the outcome, before the codes are turned into causes.
    SynchronizeCache(drive_);
    if (written == ResultCode::kReadFailed) {
        return {ResultCode::kReadFailed, settings_.imagePath};
    }
    if (written == ResultCode::kDiscWriteFailed) {
        return {ResultCode::kDiscWriteFailed, failure_};
    }
    return written;
}

Outcome Burn::CloseSession() {
    Enter(BurnStage::kClosingSession);
    if (!SendWriteParameters()) {
        return {ResultCode::kFailed,
                "the drive refused the write parameters: " + DriveSaid(drive_)};
    }
    // The track first, then the session, as every drive takes it.
    if (!CloseTrackSession(drive_, false, true, false) || DriveReportedFailure(drive_) ||
        !CloseTrackSession(drive_, false, false, true) || DriveReportedFailure(drive_)) {
        return {ResultCode::kFailed, "the drive did not close the session: " + DriveSaid(drive_)};
    }
    return ResultCode::kSuccess;
}

Outcome Burn::Verify() {
    Enter(BurnStage::kVerifying);
    const std::uint32_t perRead = SectorsPerWrite();
    std::vector<std::uint8_t> disc(std::size_t{perRead} * iso::kSectorSize);
    std::vector<std::uint32_t> differing;
    image_->Seek(0, SEEK_SET);
    const Outcome compared =
        job_.RunUnits(sectors_, perRead, [&](std::uint64_t done, std::uint64_t count) {
            const auto lba = static_cast<std::uint32_t>(done);
            const auto bytes = static_cast<std::uint32_t>(count * iso::kSectorSize);
            if (!ReadImage(done, std::span(buffer_).first(bytes))) {
                return ResultCode::kReadFailed;
            }
            if (!ReadCdSectors(drive_, lba, static_cast<std::uint32_t>(count),
                               std::span(disc).first(bytes))) {
                failure_ =
                    "sector " + std::to_string(lba) + " cannot be read back: " + DriveSaid(drive_);
                return ResultCode::kVerifyFailed;
            }
            // Comparison stops once eight sectors differ. The callback then returns kVerifyFailed,
            // which ends the run early.
            for (std::uint32_t i = 0; i < count && differing.size() < kReportedDifferences; ++i) {
                const std::size_t at = std::size_t{i} * iso::kSectorSize;
                const auto sector = [at](const std::vector<std::uint8_t>& sectors) {
                    return std::span(sectors).subspan(at, iso::kSectorSize);
                };
                if (!std::ranges::equal(sector(disc), sector(buffer_))) {
                    differing.push_back(lba + i);
                }
            }
            return differing.size() < kReportedDifferences ? ResultCode::kSuccess
                                                           : ResultCode::kVerifyFailed;
        });
    // If any sector differed, the list is shown in place of failure_, even when a later chunk
    // could not be read back.
    if (!differing.empty()) {
        return {ResultCode::kVerifyFailed, SectorList(differing)};
    }
    if (compared == ResultCode::kVerifyFailed) {
        return {ResultCode::kVerifyFailed, failure_};
    }
    if (compared == ResultCode::kReadFailed) {
        return {ResultCode::kReadFailed, settings_.imagePath};
    }
    return compared;
}

}  // namespace

BurnResult BurnThread(CDC_HANDLE1& drive, const BurnSettings& settings, const Job& job,
                      const std::function<void(BurnStage)>& stage) {
    BurnResult result;
    // Guarded's Outcome replaces the one Run set. The other fields keep what Run returned, or
    // their defaults if Run never returned.
    result.outcome = Guarded([&] {
        result = Burn(drive, settings, job, stage).Run();
        return result.outcome;
    });
    // Whatever the end, the disc comes out: a half-written one is of no use in the drive.
    StartStopUnit(drive, true);
    return result;
}

Outcome EraseThread(CDC_HANDLE1& drive) {
    // Uses the default input, since erasing needs no speed or image. erase is on only for a writer
    // that writes CD-RW with an erasable disc in it.
    if (!CheckBurnDrive(&drive, {}).erase) {
        return {ResultCode::kFailed, "no CD-RW to erase in the drive"};
    }
    // The sense is checked too, because a call can return true after the drive reported a failure.
    if (!BlankDisc(drive, false) || DriveReportedFailure(drive)) {
        return {ResultCode::kFailed, "the drive did not erase the disc: " + DriveSaid(drive)};
    }
    return ResultCode::kSuccess;
}

}  // namespace nerit::drive
