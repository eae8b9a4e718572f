// The CD readers against a disc served from memory: the copy of a data disc (single session,
// two sessions, mixed mode, unreadable sectors, cancel, output failures) and the export of its
// boot image, judged against the images genisoimage made and the bytes the disc holds.
#include "drive/cd_image_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/iso9660.h"
#include "tests/drive/memory_cd_transport.h"
#include "tests/support/file_contents.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit::drive {
namespace {

// Registered at static initialization, so the drive layer is ready before any test here runs;
// gtest owns the environment object.
const auto* const kDriveLayer =
    ::testing::AddGlobalTestEnvironment(new test::ReadyDriveLayerEnvironment);

using test::Bytes;
using test::MemoryDisc;
using test::MemoryDriveLog;
using test::TempDir;

constexpr std::size_t kSector = iso::kSectorSize;

// The sectors [first, first + count) of bytes.
Bytes Sectors(const Bytes& bytes, std::size_t first, std::size_t count) {
    // Offsets are cast to ptrdiff_t for iterator arithmetic; first + count must not pass the end
    // of bytes.
    return {bytes.begin() + static_cast<std::ptrdiff_t>(first * kSector),
            bytes.begin() + static_cast<std::ptrdiff_t>((first + count) * kSector)};
}

// A present disc with one data track starting at sector 0; tests replace the tracks to make audio
// or mixed discs.
MemoryDisc DataDisc(Bytes sectors) {
    MemoryDisc disc;
    disc.sectors = std::move(sectors);
    disc.tracks = {{0, true}};
    return disc;
}

// A volume of `sectors` sectors with its primary descriptor at lba and the terminator after it;
// the other sectors hold their own number so that misplaced sectors show.
test::ImageBuilder NumberedVolume(std::uint32_t sectors, std::uint32_t descriptorLba,
                                  std::uint32_t spaceSize) {
    test::ImageBuilder image(sectors);
    for (std::uint32_t lba = 0; lba < sectors; ++lba) {
        // Each sector holds lba + 1 at byte 1000, so even sector 0 differs from a zero sector and
        // a missing or misplaced sector shows. The descriptors written next overwrite their own
        // sectors.
        image.PutLe32(std::uint64_t{lba} * kSector + 1000, lba + 1);
    }
    image.Primary(descriptorLba, "DISC", test::SelfRecord(descriptorLba + 2));
    // The space size is set apart from the sector count, so a volume can be shorter than the disc
    // (55 of 60), and a test can check that the copy stops there.
    image.PutBoth32(std::uint64_t{descriptorLba} * kSector + iso::kVdSpaceSize, spaceSize);
    image.Terminator(descriptorLba + 1);
    return image;
}

// genisoimage's image of a folder with a few files of noise, and extra arguments.
std::string GenIso(const TempDir& dir, const std::string& extra = {}) {
    const std::string tree = dir.File("tree");
    test::WriteNoise(tree + "/a.bin", 70000, 1);
    test::WriteNoise(tree + "/sub/b.bin", 5000, 2);
    const std::string iso = dir.File("disc.iso");
    // extra is pasted in unquoted, so it can carry several options, such as the boot ones.
    EXPECT_TRUE(test::RunCommand("genisoimage -quiet -R -J -o " + test::ShellQuote(iso) + " " +
                                 extra + " " + test::ShellQuote(tree)));
    return iso;
}

struct WorkerRun {
    CdImageResult result;
    // Left empty when the job made no regular file.
    Bytes output;
    // The done value of the last progress report, in sectors.
    std::uint64_t lastProgress = 0;
};

enum class Worker { kMakeImage, kExportBoot };

WorkerRun RunWorker(Worker worker, MemoryDisc disc, const std::string& output,
                    const CancelToken* cancel = nullptr, MemoryDriveLog* log = nullptr) {
    MemoryDriveLog ownLog;
    // Uses the caller's log when one is given, so a test can inspect reads or hook onSectorRead;
    // otherwise a local log takes the records.
    MemoryDriveLog& used = log != nullptr ? *log : ownLog;
    CDC_HANDLE1 drive = test::MemoryDrive(std::move(disc), used);
    WorkerRun run;
    const ProgressSink sink = [&run](const JobProgress& progress) {
        run.lastProgress = progress.done;
    };
    // Static so that the job's token outlives the run; nothing ever cancels it.
    static const CancelToken kNever;
    const Job job(cancel != nullptr ? *cancel : kNever, sink);
    run.result = worker == Worker::kMakeImage ? MakeImageThread(drive, output, job)
                                              : ExportBootThread(drive, output, job);
    // /dev/full is not a regular file, so in that case output stays empty.
    if (std::filesystem::is_regular_file(output)) {
        run.output = test::ReadAll(output);
    }
    return run;
}

struct RefusedDisc {
    const char* name;
    Worker worker;
    MemoryDisc disc;
    CdImageCode code;
};

// A drive with nothing in it.
MemoryDisc NoDisc() {
    MemoryDisc disc;
    disc.present = false;
    return disc;
}

// Two audio tracks, at 0 and 20, and no data track.
MemoryDisc AudioDisc() {
    MemoryDisc disc = DataDisc(Bytes(40 * kSector));
    disc.tracks = {{0, false}, {20, false}};
    return disc;
}

// A readable volume with no track list.
MemoryDisc NoTracks() {
    MemoryDisc disc = DataDisc(NumberedVolume(40, 16, 40).Image());
    disc.tracks.clear();
    return disc;
}

// Only a terminator at 16, so no primary descriptor is found.
MemoryDisc NoPrimaryDescriptor() {
    test::ImageBuilder image(40);
    image.Terminator(16);
    return DataDisc(image.Image());
}

// A boot record at sector 17 naming the catalog at 20, and that catalog.
MemoryDisc BootDisc(std::string_view systemId, std::uint8_t indicator, std::uint8_t media) {
    // The descriptors sit at 16 (primary), 17 (boot record) and 18 (terminator), and the catalog's
    // entry places the boot image at sector 24.
    test::ImageBuilder image = NumberedVolume(40, 16, 40);
    image.BootRecord(17, 20, systemId);
    image.Terminator(18);
    image.BootCatalog(20, indicator, media, 24);
    return DataDisc(image.Image());
}

TEST(CdImageJobsTest, DiscsTheReadersRefuseEndWithTheirCode) {
    // Indicator 0x88 with media 2 and the El Torito id is the combination accepted elsewhere in
    // these tests, and each boot case changes one of the three. A missing primary descriptor is
    // reported as missing track information.
    const RefusedDisc cases[] = {
        {"empty drive, image", Worker::kMakeImage, NoDisc(), CdImageCode::kNoDisc},
        {"empty drive, boot", Worker::kExportBoot, NoDisc(), CdImageCode::kNoDisc},
        {"audio, image", Worker::kMakeImage, AudioDisc(), CdImageCode::kAudioCd},
        {"audio, boot", Worker::kExportBoot, AudioDisc(), CdImageCode::kAudioCd},
        {"no tracks, image", Worker::kMakeImage, NoTracks(), CdImageCode::kNoTrackInformation},
        {"no tracks, boot", Worker::kExportBoot, NoTracks(), CdImageCode::kNoTrackInformation},
        {"no primary", Worker::kMakeImage, NoPrimaryDescriptor(), CdImageCode::kNoTrackInformation},
        {"no boot record", Worker::kExportBoot, DataDisc(NumberedVolume(40, 16, 40).Image()),
         CdImageCode::kNotBootable},
        {"other boot system", Worker::kExportBoot, BootDisc("EL TORITO SPECIFICATIONS", 0x88, 2),
         CdImageCode::kInvalidBootVolume},
        {"no emulation", Worker::kExportBoot, BootDisc(iso::kElToritoId, 0x88, 0),
         CdImageCode::kInvalidBootVolume},
        {"hard disk emulation", Worker::kExportBoot, BootDisc(iso::kElToritoId, 0x88, 4),
         CdImageCode::kInvalidBootVolume},
        {"bad indicator", Worker::kExportBoot, BootDisc(iso::kElToritoId, 0x44, 2),
         CdImageCode::kInvalidBootVolume},
    };
    for (const RefusedDisc& refused : cases) {
        SCOPED_TRACE(refused.name);
        const TempDir dir;
        const WorkerRun run = RunWorker(refused.worker, refused.disc, dir.File("out"));
        EXPECT_EQ(run.result.code, refused.code);
        EXPECT_FALSE(run.result.cancelled);
        // The output is made only once the disc is known to be readable.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
}

TEST(CdImageJobsTest, TheMessagesNameTheRefusals) {
    // Codes are passed to CdImageMessage as plain numbers.
    EXPECT_EQ(CdImageMessage(static_cast<std::uint32_t>(CdImageCode::kNoDisc)), "No CD in CD-ROM");
    EXPECT_EQ(CdImageMessage(static_cast<std::uint32_t>(CdImageCode::kAudioCd)), "It's Audio CD");
    EXPECT_EQ(CdImageMessage(static_cast<std::uint32_t>(CdImageCode::kInvalidBootVolume)),
              "Unknown or Invalid boot volume");
}

TEST(CdImageJobsTest, ASingleSessionCopyIsTheImageGenisoimageMade) {
    const TempDir dir;
    const Bytes image = test::ReadAll(GenIso(dir));
    ASSERT_FALSE(image.empty());
    Bytes disc = image;
    // Sectors past the volume on the disc are not the image's.
    disc.resize(image.size() + 30 * kSector, 0xEE);
    MemoryDriveLog log;
    const WorkerRun run =
        RunWorker(Worker::kMakeImage, DataDisc(disc), dir.File("copy.iso"), nullptr, &log);
    ASSERT_TRUE(run.result.Ok()) << run.result.cause;
    // The copy's length follows the primary descriptor's space size, so the 30 filler sectors are
    // left out.
    EXPECT_EQ(run.output.size(), image.size());
    EXPECT_TRUE(run.output == image);
    // Progress counts sectors, here the volume's full length.
    EXPECT_EQ(run.lastProgress, image.size() / kSector);
    EXPECT_EQ(log.speedCommands, 1u);
    // The primary descriptor, then every sector of the volume once.
    EXPECT_EQ(log.sectorsRead.size(), 1 + image.size() / kSector);
}

TEST(CdImageJobsTest, AMixedModeCopyHasZerosForItsAudioSectors) {
    const Bytes volume = NumberedVolume(60, 16, 55).Image();
    MemoryDisc disc = DataDisc(volume);
    // The data track covers 0-32, and audio tracks start at 33 and 45. The volume claims 55
    // sectors, so 22 of them lie in audio.
    disc.tracks = {{0, true}, {33, false}, {45, false}};
    MemoryDriveLog log;
    const TempDir dir;
    const WorkerRun run = RunWorker(Worker::kMakeImage, disc, dir.File("copy.iso"), nullptr, &log);
    ASSERT_TRUE(run.result.Ok());
    ASSERT_EQ(run.output.size(), 55 * kSector);
    EXPECT_TRUE(Sectors(run.output, 0, 33) == Sectors(volume, 0, 33));
    EXPECT_TRUE(Sectors(run.output, 33, 22) == Bytes(22 * kSector, 0));
    // No read reaches an audio sector.
    EXPECT_LT(*std::max_element(log.sectorsRead.begin(), log.sectorsRead.end()), 33u);
    // The highest speed is asked for at the start and at each of the two track changes.
    EXPECT_EQ(log.speedCommands, 3u);
}

TEST(CdImageJobsTest, ATwoSessionCopyCarriesTheLastSessionsDescriptors) {
    // Session 1: sectors 0-29, descriptors at 16; session 2 from 40 on, its descriptors at 56
    // (primary, supplementary, terminator) and a volume of 70 sectors.
    test::ImageBuilder disc = NumberedVolume(70, 16, 30);
    disc.Primary(56, "SECOND", test::SelfRecord(60));
    // The second session's space size of 70 sets the copy length, not the first session's 30.
    disc.PutBoth32(56 * kSector + iso::kVdSpaceSize, 70);
    disc.Supplementary(57, u"SECOND", test::SelfRecord(61));
    disc.Terminator(58);
    MemoryDisc served = DataDisc(disc.Image());
    served.tracks = {{0, true}, {40, true}};
    served.lastSessionTrack = 2;
    served.lastSessionStart = 40;
    const TempDir dir;
    const WorkerRun run = RunWorker(Worker::kMakeImage, served, dir.File("copy.iso"));
    ASSERT_TRUE(run.result.Ok());
    ASSERT_EQ(run.output.size(), 70 * kSector);
    // Output sectors 16-18 are the second session's descriptors, taken from 56-58, that is 40 + 16
    // onward.
    EXPECT_TRUE(Sectors(run.output, 16, 3) == Sectors(disc.Image(), 56, 3));
    // Past the terminator, and everywhere else, the disc's own sectors.
    EXPECT_TRUE(Sectors(run.output, 19, 51) == Sectors(disc.Image(), 19, 51));
    EXPECT_TRUE(Sectors(run.output, 0, 16) == Sectors(disc.Image(), 0, 16));
}

TEST(CdImageJobsTest, AFailedReadLeavesZerosAndTheCopyGoesOn) {
    const Bytes volume = NumberedVolume(50, 16, 50).Image();
    MemoryDisc disc = DataDisc(volume);
    // Sector 25 fails to read.
    disc.unreadable = {25};
    const TempDir dir;
    const WorkerRun run = RunWorker(Worker::kMakeImage, disc, dir.File("copy.iso"));
    // The copy is still Ok despite the failed read.
    ASSERT_TRUE(run.result.Ok());
    ASSERT_EQ(run.output.size(), 50 * kSector);
    // The chunk of ten that holds the unreadable sector is zeros.
    EXPECT_TRUE(Sectors(run.output, 20, 10) == Bytes(10 * kSector, 0));
    EXPECT_TRUE(Sectors(run.output, 0, 20) == Sectors(volume, 0, 20));
    EXPECT_TRUE(Sectors(run.output, 30, 20) == Sectors(volume, 30, 20));
}

TEST(CdImageJobsTest, ACancelStopsTheCopyAfterTheChunkInHand) {
    const Bytes volume = NumberedVolume(200, 16, 200).Image();
    CancelToken cancel;
    MemoryDriveLog log;
    // Cancels while the read of sector 42 is served.
    log.onSectorRead = [&cancel](std::uint32_t lba) {
        if (lba == 42) {
            cancel.Cancel();
        }
    };
    const TempDir dir;
    const WorkerRun run =
        RunWorker(Worker::kMakeImage, DataDisc(volume), dir.File("copy.iso"), &cancel, &log);
    EXPECT_TRUE(run.result.cancelled);
    // A cancelled copy is not Ok, and its code maps to the generic failure message.
    EXPECT_FALSE(run.result.Ok());
    EXPECT_EQ(CdImageMessage(static_cast<std::uint32_t>(run.result.code)), "Failed to make ISO!");
    // Reading stops within one chunk of ten after sector 42.
    EXPECT_LE(log.sectorsRead.back(), 42u + 10u);
    // The partial file holds whole sectors only, and they are an unchanged prefix of the volume.
    EXPECT_EQ(run.output.size() % kSector, 0u);
    EXPECT_LE(run.output.size(), (42 + 10) * kSector);
    EXPECT_TRUE(run.output == Sectors(volume, 0, run.output.size() / kSector));
}

struct OutputFailure {
    const char* name;
    Worker worker;
    std::string path;
    CdImageCode code;
};

TEST(CdImageJobsTest, OutputFailuresEndTheWorkWithThePathAndReason) {
    test::ImageBuilder bootable = NumberedVolume(40, 16, 40);
    bootable.BootRecord(17, 20);
    bootable.Terminator(18);
    bootable.BootCatalog(20, 0x88, 2, 24);
    MemoryDisc disc = DataDisc(bootable.Image());
    // Leaves room for kBootImage144MB bytes from sector 24, where the catalog places the image, so
    // the boot export gets as far as writing.
    disc.sectors.resize(24 * kSector + iso::kBootImage144MB);
    const TempDir dir;
    const OutputFailure cases[] = {
        {"full device, image", Worker::kMakeImage, "/dev/full", CdImageCode::kOutputWriteFailed},
        {"full device, boot", Worker::kExportBoot, "/dev/full", CdImageCode::kOutputWriteFailed},
        {"missing folder, image", Worker::kMakeImage, dir.File("none/out.iso"),
         CdImageCode::kCannotCreateOutput},
        {"missing folder, boot", Worker::kExportBoot, dir.File("none/boot.img"),
         CdImageCode::kCannotCreateOutput},
    };
    for (const OutputFailure& failure : cases) {
        SCOPED_TRACE(failure.name);
        const WorkerRun run = RunWorker(failure.worker, disc, failure.path);
        EXPECT_EQ(run.result.code, failure.code);
        // In each case the cause names the output path.
        EXPECT_NE(run.result.cause.find(failure.path), std::string::npos) << run.result.cause;
    }
}

TEST(CdImageJobsTest, TheBootImageOfAFloppyEmulationDiscExportsWhole) {
    const TempDir dir;
    const std::string floppy = dir.File("tree/floppy.img");
    // The noise file has exactly kBootImage144MB bytes and is handed to genisoimage with -b.
    test::WriteNoise(floppy, iso::kBootImage144MB, 7);
    const Bytes image = test::ReadAll(GenIso(dir, "-b floppy.img -c boot.cat"));
    ASSERT_FALSE(image.empty());
    CancelToken cancel;
    // The export runs to its end whatever the cancel says.
    cancel.Cancel();
    const WorkerRun run =
        RunWorker(Worker::kExportBoot, DataDisc(image), dir.File("boot.img"), &cancel);
    ASSERT_TRUE(run.result.Ok()) << run.result.cause;
    // The whole boot image is exported, no more and no less.
    EXPECT_EQ(run.output.size(), iso::kBootImage144MB);
    EXPECT_TRUE(run.output == test::ReadAll(floppy));
    // Progress counts the image's sectors.
    EXPECT_EQ(run.lastProgress, iso::kBootImage144MB / kSector);
}

TEST(CdImageJobsTest, ANoEmulationBootImageIsRefused) {
    const TempDir dir;
    test::WriteNoise(dir.File("tree/boot.bin"), 4096, 9);
    // -no-emul-boot makes a catalog entry without emulation, which the export refuses like the
    // hand-built no-emulation case.
    const Bytes image = test::ReadAll(GenIso(dir, "-no-emul-boot -b boot.bin -c boot.cat"));
    const WorkerRun run = RunWorker(Worker::kExportBoot, DataDisc(image), dir.File("boot.img"));
    EXPECT_EQ(run.result.code, CdImageCode::kInvalidBootVolume);
}

TEST(CdImageJobsTest, AnUnreadableBootImageSectorEndsTheExport) {
    test::ImageBuilder bootable = NumberedVolume(40, 16, 40);
    bootable.BootRecord(17, 20);
    bootable.Terminator(18);
    // Media 1 is paired with an image of kBootImage12MB bytes.
    bootable.BootCatalog(20, 0x88, 1, 24);
    MemoryDisc disc = DataDisc(bootable.Image());
    disc.sectors.resize(24 * kSector + iso::kBootImage12MB);
    // Sector 300 lies inside the boot image, which starts at 24.
    disc.unreadable = {300};
    const TempDir dir;
    const WorkerRun run = RunWorker(Worker::kExportBoot, disc, dir.File("boot.img"));
    EXPECT_EQ(run.result.code, CdImageCode::kSectorReadFailed);
    // The sectors from 24 to 299, read before the failure, stay in the file: 276 sectors.
    EXPECT_EQ(run.output.size(), (300 - 24) * kSector);
}

}  // namespace
}  // namespace nerit::drive
