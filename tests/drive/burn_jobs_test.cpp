// Burning and blanking against the emulated writer, whose disc state file is read back sector
// by sector: the drive check per writer and disc, the speed list, images of each container
// burned as their logical sectors, the failures with their codes and causes, cancel, test
// writes, buffer underrun protection and the erase of a CD-RW.
#include "drive/burn_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/iso9660.h"
#include "drive/burn_drive_check.h"
#include "drive/emulated_disc_factory.h"
#include "drive/emulated_drive.h"
#include "drive/mmc_commands.h"
#include "drive/mmc_constants.h"
#include "tests/drive/memory_cd_transport.h"
#include "tests/support/file_contents.h"
#include "tests/support/raw_sector_images.h"
#include "tests/support/temp_dir.h"

namespace nerit::drive {
namespace {

// Registering the environment in a namespace-scope initializer puts it in place before any test
// here runs. gtest owns the environment object after this call, and the pointer is kept only so
// that the call happens.
const auto* const kDriveLayer =
    ::testing::AddGlobalTestEnvironment(new test::ReadyDriveLayerEnvironment);

using test::Bytes;
using test::TempDir;

constexpr std::size_t kSector = iso::kSectorSize;

// The commands a drive was sent, and the parameter lists of its MODE SELECTs.
struct CommandLog {
    // There is one entry per command, in the order sent, and each holds only the first cdbLength
    // bytes of its CDB.
    std::vector<Bytes> cdbs;
    // Only MODE SELECT (10) parameter lists land here, so index 0 is the first list a burn sent.
    std::vector<Bytes> modeSelects;

    // Matches on the first CDB byte only, the opcode, so each command kind is counted whatever its
    // other fields hold.
    std::size_t Count(std::uint8_t opcode) const {
        return static_cast<std::size_t>(std::count_if(
            cdbs.begin(), cdbs.end(), [opcode](const Bytes& cdb) { return cdb[0] == opcode; }));
    }
};

// Passes every command through to the wrapped transport unchanged after noting it in the log, so a
// test sees what a job sent without altering how the emulated drive answers.
class RecordingTransport final : public ScsiTransport {
  public:
    RecordingTransport(std::unique_ptr<ScsiTransport> inner, CommandLog& log)
        : inner_(std::move(inner)), log_(log) {}

    bool Execute(CDC_COMMAND& command) override {
        // Logged before the inner call, so a command the drive fails is still counted.
        log_.cdbs.emplace_back(command.cdb.begin(), command.cdb.begin() + command.cdbLength);
        if (command.cdb[0] == mmc::kModeSelect10) {
            // The whole data-out buffer is copied, so the entry's size is the data-out size the
            // burn sent; the burn-proof test checks it as 60.
            log_.modeSelects.emplace_back(command.dataOut.begin(), command.dataOut.end());
        }
        return inner_->Execute(command);
    }

  private:
    std::unique_ptr<ScsiTransport> inner_;
    // Held by reference, and the fixture clears the log by assigning to it rather than replacing
    // it, so this stays valid across Drive() calls.
    CommandLog& log_;
};

// genisoimage's image of a few files of noise, 300 sectors and more, with noise in its system
// area too (-G), as a hybrid image has boot code and partitions there.
std::string GenIso(const TempDir& dir) {
    const std::string tree = dir.File("tree");
    // The noise files and the system area use different seeds, and together with the descriptors
    // they make the image well over 300 sectors, so a burn needs several WRITE commands at each
    // transfer size tested.
    test::WriteNoise(tree + "/a.bin", 500000, 1);
    test::WriteNoise(tree + "/sub/b.bin", 70000, 2);
    test::WriteNoise(dir.File("system-area"), iso::kSystemAreaBytes, 3);
    const std::string iso = dir.File("image.iso");
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; a failed
    // run is recorded and the path is returned anyway.
    EXPECT_TRUE(test::RunCommand("genisoimage -quiet -R -J -G " +
                                 test::ShellQuote(dir.File("system-area")) + " -o " +
                                 test::ShellQuote(iso) + " " + test::ShellQuote(tree)));
    return iso;
}

std::uint32_t SectorCount(const Bytes& bytes) {
    // Integer division counts whole sectors only, so a trailing partial sector is dropped.
    return static_cast<std::uint32_t>(bytes.size() / kSector);
}

std::uint32_t ImageSectors(const std::string& iso) {
    // Counts from the file size on disk, with the same whole-sector rounding down as SectorCount.
    return static_cast<std::uint32_t>(std::filesystem::file_size(iso) / kSector);
}

class BurnTest : public ::testing::Test {
  protected:
    // Every test here builds its image with genisoimage, so each test stops at once when the tool
    // is missing.
    void SetUp() override { ASSERT_TRUE(test::ToolsInstalled({"genisoimage"})); }

    // A new disc of the kind in a new drive, which the next Open* calls reach.
    std::string MakeDisc(EmulatedDiscKind kind, EmulatedWriterFeatures writer = {},
                         std::vector<EmulatedFault> faults = {},
                         std::uint32_t sectors = kDefaultBlankSectors) {
        EmulatedDiscRecipe recipe;
        recipe.kind = kind;
        recipe.writer = writer;
        recipe.faults = std::move(faults);
        recipe.sectors = sectors;
        // Each disc gets a new file name (disc1, disc2, ...), so a test that makes several discs
        // never reuses an earlier disc's state; disc_ always names the latest.
        disc_ = dir_.File("disc" + std::to_string(++discs_));
        std::string error;
        EXPECT_TRUE(MakeEmulatedDisc(disc_, recipe, error)) << error;
        return disc_;
    }

    // The drive holding the latest disc; its commands go to log_.
    CDC_HANDLE1& Drive() {
        std::string error;
        // A fresh handle is opened on each call, and reassigning drive_ destroys the earlier
        // handle together with its recording transport.
        std::unique_ptr<ScsiTransport> emulated = OpenEmulatedDrive(disc_, error);
        EXPECT_NE(emulated, nullptr) << error;
        drive_ = std::make_unique<CDC_HANDLE1>();
        drive_->transport = std::make_unique<RecordingTransport>(std::move(emulated), log_);
        // Cleared after wrapping, so log_ holds only the commands sent through this new handle.
        // Any later Drive(), Check() or DiscSectors() call wipes it, which is why the tests read
        // log_ before they check the disc.
        log_ = {};
        return *drive_;
    }

    // With cancelOnProgress, the burn is cancelled as soon as it reports sectors written.
    BurnResult Burn(const BurnSettings& settings, bool cancelOnProgress = false,
                    std::vector<BurnStage>* stages = nullptr) {
        CancelToken cancel;
        // Called on each progress report. done > 0 means at least one sector has been reported
        // written, so with cancelOnProgress the cancel lands after the first reporting WRITE, and
        // the cancel test sees exactly one WRITE(10).
        const ProgressSink sink = [&](const JobProgress& progress) {
            lastProgress_ = progress;
            if (cancelOnProgress && progress.done > 0) {
                cancel.Cancel();
            }
        };
        const Job job(cancel, sink);
        // Appends each stage in the order reported, e.g. writing, closing session, verifying for a
        // verified burn; when stages is null the stages are dropped.
        return BurnThread(Drive(), settings, job, [stages](BurnStage stage) {
            if (stages != nullptr) {
                stages->push_back(stage);
            }
        });
    }

    // count sectors of the disc from LBA 0, read by a drive opened anew.
    Bytes DiscSectors(std::uint32_t count) {
        // count is widened to size_t before the multiply, so a large count cannot overflow 32
        // bits.
        Bytes read(std::size_t{count} * kSector);
        // Reads through a newly opened drive, which also clears log_.
        EXPECT_TRUE(ReadCdSectors(Drive(), 0, count, read));
        return read;
    }

    // The default input means speed index 0 is chosen and an image is present, the case in which a
    // blank writable disc shows as burnable.
    BurnDriveCheck Check(const BurnCheckInput& input = {0, true}) {
        return CheckBurnDrive(&Drive(), input);
    }

    TempDir dir_;
    std::string disc_;
    // Counter behind the disc file names; it only grows.
    int discs_ = 0;
    std::unique_ptr<CDC_HANDLE1> drive_;
    CommandLog log_;
    // The last report the sink saw, used to check that a test write reported every sector.
    JobProgress lastProgress_;
};

// One drive-check case holds the disc, writer and input to check, and the flags and disc text
// expected back.
struct CheckCase {
    const char* name;
    EmulatedDiscKind kind;
    EmulatedWriterFeatures writer;
    BurnCheckInput input;
    // Expected values of the BurnDriveCheck flags with the same names.
    bool erase, burn, testWrite, burnProof;
    const char* discText;
    bool discProblem;
};

TEST_F(BurnTest, TheDriveCheckFollowsTheWriterTheDiscTheImageAndTheSpeed) {
    // Default-constructed features form the full writer, and each other set turns off exactly one
    // feature.
    const EmulatedWriterFeatures full;
    EmulatedWriterFeatures noTestWrite;
    noTestWrite.testWrite = false;
    EmulatedWriterFeatures noBurnProof;
    noBurnProof.bufferUnderrunFree = false;
    // burn needs a chosen speed, an image and a blank disc, while erase is true only for a CD-RW.
    // testWrite and burnProof follow the writer alone and stay true even with an empty drive or a
    // closed disc.
    const std::vector<CheckCase> cases = {
        {"blank CD-R",
         EmulatedDiscKind::kCdR,
         full,
         {0, true},
         false,
         true,
         true,
         true,
         kCdRDiscText,
         false},
        {"no speed chosen yet",
         EmulatedDiscKind::kCdR,
         full,
         {std::nullopt, true},
         false,
         false,
         true,
         true,
         kCdRDiscText,
         false},
        {"no image",
         EmulatedDiscKind::kCdR,
         full,
         {0, false},
         false,
         false,
         true,
         true,
         kCdRDiscText,
         false},
        {"blank CD-RW",
         EmulatedDiscKind::kCdRw,
         full,
         {0, true},
         true,
         true,
         true,
         true,
         kCdRwDiscText,
         false},
        {"closed CD-R",
         EmulatedDiscKind::kClosedCdR,
         full,
         {0, true},
         false,
         false,
         true,
         true,
         kNotBlankText,
         true},
        {"empty drive",
         EmulatedDiscKind::kEmpty,
         full,
         {0, true},
         false,
         false,
         true,
         true,
         kNoWriterDiscText,
         true},
        {"no test writing",
         EmulatedDiscKind::kCdRw,
         noTestWrite,
         {0, true},
         true,
         true,
         false,
         true,
         kCdRwDiscText,
         false},
        {"no buffer underrun protection",
         EmulatedDiscKind::kCdR,
         noBurnProof,
         {0, true},
         false,
         true,
         true,
         false,
         kCdRDiscText,
         false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDisc(c.kind, c.writer);
        const BurnDriveCheck check = Check(c.input);
        EXPECT_EQ(check.erase, c.erase);
        EXPECT_EQ(check.burn, c.burn);
        EXPECT_EQ(check.testWrite, c.testWrite);
        EXPECT_EQ(check.burnProof, c.burnProof);
        // The speed list is offered in every case with a drive, even when the drive is empty.
        EXPECT_TRUE(check.speedList);
        EXPECT_EQ(check.discText, c.discText);
        EXPECT_EQ(check.discProblem, c.discProblem);
    }
    // With no handle at all, every capability is off and there is no speed list, unlike the
    // empty-drive case where a drive still answers.
    const BurnDriveCheck none = CheckBurnDrive(nullptr, {0, true});
    EXPECT_FALSE(none.erase || none.burn || none.testWrite || none.burnProof || none.speedList);
    EXPECT_FALSE(none.speeds.has_value());
    EXPECT_EQ(none.discText, kNoWriterDiscText);
}

TEST_F(BurnTest, ABurnedCdRwIsNotBlankUntilErasedAndACdRCannotBeErased) {
    const std::string iso = GenIso(dir_);
    MakeDisc(EmulatedDiscKind::kCdRw);
    // {iso} sets only the image path, so this burn does not verify.
    ASSERT_TRUE(Burn({iso}).outcome.Ok());
    // A burned CD-RW can still be erased but not burned, and it counts as a disc problem.
    BurnDriveCheck check = Check();
    EXPECT_EQ(check.discText, kCdRwNotBlankText);
    EXPECT_TRUE(check.discProblem);
    EXPECT_TRUE(check.erase);
    EXPECT_FALSE(check.burn);

    // Blanking returns the CD-RW to the blank state, and a verified burn then succeeds on it.
    ASSERT_TRUE(EraseThread(Drive()).Ok());
    check = Check();
    EXPECT_EQ(check.discText, kCdRwDiscText);
    EXPECT_TRUE(check.burn);
    const BurnResult again = Burn({.imagePath = iso, .verify = true});
    EXPECT_TRUE(again.outcome.Ok()) << again.outcome.cause;
    EXPECT_TRUE(again.verified);

    MakeDisc(EmulatedDiscKind::kCdR);
    // A CD-R is refused without a BLANK command ever reaching the drive; log_ here is the erase's
    // own, since no other Drive() call came between.
    const Outcome refused = EraseThread(Drive());
    EXPECT_EQ(refused.code, ResultCode::kFailed);
    EXPECT_EQ(log_.Count(mmc::kBlank), 0U);
}

TEST_F(BurnTest, TheSpeedListComesFromTheDescriptorsOrEvenMultiplesOfTheMaximum) {
    MakeDisc(EmulatedDiscKind::kCdR);
    BurnDriveCheck check = Check();
    ASSERT_TRUE(check.speeds.has_value());
    std::vector<std::string> texts;
    for (const WriteSpeedItem& item : *check.speeds) {
        texts.push_back(item.text);
    }
    // With descriptors, the list runs from the fastest speed down.
    EXPECT_EQ(texts, (std::vector<std::string>{"40X", "32X", "24X", "16X", "8X"}));
    EXPECT_EQ(check.speeds->front().speed, 7056);

    // Without descriptors, the list is built from the maximum: even multiples of 176, here 2X
    // (352) through 10X (1760), in rising order, since 12X (2112) would pass 1764.
    EmulatedWriterFeatures older;
    older.speedDescriptors = false;
    older.maxWriteSpeed = 1764;
    MakeDisc(EmulatedDiscKind::kCdR, older);
    // With no speed chosen there is no selection, and burn stays off even on a blank disc with an
    // image.
    check = Check({std::nullopt, true});
    ASSERT_TRUE(check.speeds.has_value());
    std::vector<std::pair<std::string, std::uint16_t>> items;
    for (const WriteSpeedItem& item : *check.speeds) {
        items.emplace_back(item.text, item.speed);
    }
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::uint16_t>>{
                         {"2X", 352}, {"4X", 704}, {"6X", 1056}, {"8X", 1408}, {"10X", 1760}}));
    EXPECT_FALSE(check.speedSelection.has_value());
    EXPECT_FALSE(check.burn);

    struct SelectionCase {
        std::optional<std::size_t> previous;
        std::size_t count;
        std::optional<std::size_t> kept;
    };
    // KeptSpeedSelection keeps a previous index that still fits and clamps one past the end to the
    // last index (7 of 5 gives 4). It has nothing to keep when there was no earlier choice or the
    // list is empty.
    for (const SelectionCase& c : std::vector<SelectionCase>{
             {std::nullopt, 5, std::nullopt}, {2, 5, 2}, {7, 5, 4}, {0, 0, std::nullopt}}) {
        EXPECT_EQ(KeptSpeedSelection(c.previous, c.count), c.kept);
    }
}

TEST_F(BurnTest, EachContainerBurnsItsSectorsSystemAreaTooAndVerifies) {
    const std::string iso = GenIso(dir_);
    // The same volume comes in three containers: the ISO itself, its sectors wrapped raw by
    // test::Mode1Sectors, and that raw form with a Nero footer. Each must reach the disc as the
    // ISO's 2048-byte sectors.
    const Bytes logical = test::ReadAll(iso);
    const Bytes raw = test::Mode1Sectors(test::ReadAll(iso));
    const std::vector<std::string> images = {
        iso, dir_.Write("image.bin", raw),
        dir_.Write("image.nrg", test::WithNeroFooter(raw, true))};
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        MakeDisc(EmulatedDiscKind::kCdR);
        std::vector<BurnStage> stages;
        const BurnResult burned = Burn({.imagePath = image, .verify = true}, false, &stages);
        ASSERT_TRUE(burned.outcome.Ok()) << burned.outcome.cause;
        EXPECT_TRUE(burned.verified);
        // The sector count is the logical one whatever the container, not the raw file's size
        // divided by the sector size.
        EXPECT_EQ(burned.sectors, SectorCount(logical));
        EXPECT_EQ(stages, (std::vector<BurnStage>{BurnStage::kWriting, BurnStage::kClosingSession,
                                                  BurnStage::kVerifying}));
        // Reading back from LBA 0 also shows that the noise in the system area reached the disc.
        EXPECT_TRUE(DiscSectors(SectorCount(logical)) == logical);
        // After a completed burn, the CD-R reads as not blank.
        EXPECT_EQ(Check().discText, kNotBlankText);
    }
}

TEST_F(BurnTest, WritesCarryTheDrivesMaximumTransferAndTheDiscIsEjected) {
    const std::string iso = GenIso(dir_);
    const std::uint32_t sectors = ImageSectors(iso);
    for (const std::uint32_t transfer : {65536U, 131072U, 2048U}) {
        SCOPED_TRACE(transfer);
        MakeDisc(EmulatedDiscKind::kCdR);
        ASSERT_TRUE(Burn({.imagePath = iso, .maxTransfer = transfer}).outcome.Ok());
        // For example, 65536 gives 32 sectors per WRITE and 2048 gives one.
        const std::uint32_t perWrite = transfer / kSector;
        std::vector<std::uint32_t> counts;
        for (const Bytes& cdb : log_.cdbs) {
            if (cdb[0] == mmc::kWrite10) {
                // WRITE(10) carries its transfer length in sectors, big-endian, in CDB bytes 7 and
                // 8.
                counts.push_back(std::uint32_t{cdb[7]} << 8 | cdb[8]);
            }
        }
        // Ceiling division: the last WRITE carries the remainder, so only it may be shorter, and
        // the all_of check skips it.
        ASSERT_EQ(counts.size(), (sectors + perWrite - 1) / perWrite);
        EXPECT_TRUE(std::all_of(counts.begin(), counts.end() - 1,
                                [perWrite](std::uint32_t n) { return n == perWrite; }));
        // The burn's final command is the eject.
        EXPECT_EQ(log_.cdbs.back()[0], mmc::kStartStopUnit);
    }
}

struct FailureCase {
    const char* name;
    EmulatedDiscKind kind;
    std::vector<EmulatedFault> faults;
    // The disc's room in sectors, relative to the image's; 0 for a full disc.
    int roomBeyondImage;
    ResultCode code;
    // A substring that the cause must contain.
    const char* causeHas;
};

TEST_F(BurnTest, FailuresEndTheBurnWithTheirCodeAndCauseAndEjectTheDisc) {
    const std::string iso = GenIso(dir_);
    const std::uint32_t sectors = ImageSectors(iso);
    // The fault at sector 70 surfaces as sector 64, where the failing WRITE began. Corrupt sectors
    // pass the write and are caught only by verify, which lists all of them in the cause.
    const std::vector<FailureCase> cases = {
        {"refused write",
         EmulatedDiscKind::kCdR,
         {{FaultKind::kWriteError, 70}},
         0,
         ResultCode::kDiscWriteFailed,
         "WRITE at sector 64: MEDIUM ERROR"},
        {"bad burn",
         EmulatedDiscKind::kCdR,
         {{FaultKind::kCorrupt, 40}},
         0,
         ResultCode::kVerifyFailed,
         "sector 40 differs from the image"},
        {"two bad sectors",
         EmulatedDiscKind::kCdR,
         {{FaultKind::kCorrupt, 40}, {FaultKind::kCorrupt, 200}},
         0,
         ResultCode::kVerifyFailed,
         "sectors 40, 200 differ from the image"},
        {"one sector short",
         EmulatedDiscKind::kCdR,
         {},
         -1,
         ResultCode::kNoDiskSpace,
         "the disc holds"},
        {"closed disc", EmulatedDiscKind::kClosedCdR, {}, 0, ResultCode::kFailed, kNotBlankText},
        {"no disc", EmulatedDiscKind::kEmpty, {}, 0, ResultCode::kFailed, kNoWriterDiscText},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With roomBeyondImage -1 this is sectors - 1: the int converts to unsigned and the sum
        // wraps to one below sectors.
        const std::uint32_t room =
            c.roomBeyondImage == 0 ? kDefaultBlankSectors : sectors + c.roomBeyondImage;
        MakeDisc(c.kind, {}, c.faults, room);
        const BurnResult burned = Burn({.imagePath = iso, .verify = true});
        EXPECT_EQ(burned.outcome.code, c.code);
        EXPECT_NE(burned.outcome.cause.find(c.causeHas), std::string::npos) << burned.outcome.cause;
        // verified stays false on every failure, including those that never reach verify.
        EXPECT_FALSE(burned.verified);
        // Failures end with the eject just as a successful burn does.
        EXPECT_EQ(log_.cdbs.back()[0], mmc::kStartStopUnit);
    }
    // Exactly the disc's room fits.
    MakeDisc(EmulatedDiscKind::kCdR, {}, {}, sectors);
    EXPECT_TRUE(Burn({iso}).outcome.Ok());
}

TEST_F(BurnTest, WhatIsNoImageIsRefusedBeforeTheDiscIsTouched) {
    const std::string noise = dir_.File("noise.iso");
    // 200 whole sectors of noise, so the size alone does not mark the file as something other than
    // an image.
    test::WriteNoise(noise, 200 * kSector, 3);
    for (const std::string& image : {dir_.File("missing.iso"), noise}) {
        SCOPED_TRACE(image);
        MakeDisc(EmulatedDiscKind::kCdR);
        // Both the missing file and the noise file are refused with the path as the cause, with no
        // WRITE sent, and the disc is still blank afterwards.
        const BurnResult burned = Burn({image});
        EXPECT_EQ(burned.outcome.code, ResultCode::kNotImageFile);
        EXPECT_EQ(burned.outcome.cause, image);
        EXPECT_EQ(log_.Count(mmc::kWrite10), 0U);
        EXPECT_EQ(Check().discText, kCdRDiscText);
    }
}

TEST_F(BurnTest, ACancelStopsBetweenTwoWritesAndLeavesTheSessionOpen) {
    const std::string iso = GenIso(dir_);
    MakeDisc(EmulatedDiscKind::kCdR);
    // verify is asked for but never reached.
    const BurnResult burned = Burn({.imagePath = iso, .verify = true}, true);
    EXPECT_TRUE(burned.outcome.Cancelled());
    EXPECT_EQ(log_.Count(mmc::kWrite10), 1U);
    // No CLOSE TRACK/SESSION is sent, so the session is left open.
    EXPECT_EQ(log_.Count(mmc::kCloseTrackSession), 0U);
    EXPECT_EQ(log_.cdbs.back()[0], mmc::kStartStopUnit);
    // The track that was begun is there, and the disc is no longer blank.
    EXPECT_EQ(Check().discText, kNotBlankText);
}

TEST_F(BurnTest, ATestWriteRunsThroughAndLeavesTheDiscBlank) {
    const std::string iso = GenIso(dir_);
    const std::uint32_t sectors = ImageSectors(iso);
    MakeDisc(EmulatedDiscKind::kCdR);
    const BurnResult burned = Burn({.imagePath = iso, .testWrite = true, .verify = true});
    ASSERT_TRUE(burned.outcome.Ok()) << burned.outcome.cause;
    // A test write is never verified, even with verify set.
    EXPECT_FALSE(burned.verified);
    // Progress still runs to the full sector count.
    EXPECT_EQ(lastProgress_.done, sectors);
    ASSERT_FALSE(log_.modeSelects.empty());
    // Byte 10 of the first MODE SELECT list carries the test-write bit.
    EXPECT_NE(log_.modeSelects.front()[10] & mmc::kTestWriteBit, 0);
    const BurnDriveCheck check = Check();
    EXPECT_EQ(check.discText, kCdRDiscText);
    EXPECT_TRUE(check.burn);

    EmulatedWriterFeatures noTestWrite;
    noTestWrite.testWrite = false;
    MakeDisc(EmulatedDiscKind::kCdR, noTestWrite);
    // A writer without test writing refuses the write parameters, so the burn fails before any
    // WRITE.
    const BurnResult refused = Burn({.imagePath = iso, .testWrite = true});
    EXPECT_EQ(refused.outcome.code, ResultCode::kFailed);
    EXPECT_NE(refused.outcome.cause.find("write parameters"), std::string::npos);
    EXPECT_EQ(log_.Count(mmc::kWrite10), 0U);
}

TEST_F(BurnTest, BurnProofAsksForBufferUnderrunProtectionOnlyFromADriveThatHasIt) {
    const std::string iso = GenIso(dir_);
    EmulatedWriterFeatures without;
    without.bufferUnderrunFree = false;
    struct ProofCase {
        EmulatedWriterFeatures writer;
        bool asked;
        bool sent;
    };
    // The bit is sent only when it is both asked for and offered: default writer and asked gives
    // sent; not asked gives not sent; asked on a writer without protection gives not sent.
    for (const ProofCase& c :
         std::vector<ProofCase>{{{}, true, true}, {{}, false, false}, {without, true, false}}) {
        MakeDisc(EmulatedDiscKind::kCdR, c.writer);
        ASSERT_TRUE(Burn({.imagePath = iso, .burnProof = c.asked}).outcome.Ok());
        // Before writing and before closing, alike.
        ASSERT_EQ(log_.modeSelects.size(), 2U);
        for (const Bytes& list : log_.modeSelects) {
            EXPECT_EQ((list[10] & mmc::kBufferUnderrunFreeBit) != 0, c.sent);
            // Apart from the bit, the list length and the other checked bytes are the same in
            // every case, so burn proof changes nothing else in the list.
            EXPECT_EQ(list.size(), 60U);
            EXPECT_EQ(list[11], 0xC4);
            EXPECT_EQ(list[12], 0x08);
            EXPECT_EQ(list[23], 150);
        }
    }
}

}  // namespace
}  // namespace nerit::drive
