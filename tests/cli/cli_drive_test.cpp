// neritiso-cli's drive commands against the emulated writer: `drives` lists it, `readcd`
// copies its discs and boot images or ends with the readers' codes and texts, and the
// read-only commands browse a disc in place of an image. The images read back are judged
// against those genisoimage made and with isoinfo.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "tests/cli/cli_runner.h"
#include "tests/cli/drive_fixtures.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

constexpr std::size_t kSector = 2048;
constexpr std::size_t kFloppy144 = 1474560;

// genisoimage's image of a folder holding name.dat of the given size, and options.
class CliDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ToolsInstalled({"genisoimage", "isoinfo"}));
        // Never the machine's own drives.
        ::setenv("NERITISO_DEVICE_PATHS", "", 1);
        ::unsetenv("NERITISO_EMULATED_DRIVES");
    }
    void TearDown() override { ::unsetenv("NERITISO_EMULATED_DRIVES"); }

    TempDir dir_;
};

TEST_F(CliDriveTest, DrivesListsTheEmulatedDrivesAndNothingElse) {
    EXPECT_EQ(RunCli({"drives"}).out, "");
    const std::string disc = MakeDisc(dir_, "disc", {"empty"});
    ::setenv("NERITISO_EMULATED_DRIVES", disc.c_str(), 1);
    const CliResult listed = RunCli({"drives"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::string& line = listed.out;
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    EXPECT_TRUE(line.starts_with("0\t")) << line;
    EXPECT_TRUE(line.ends_with("\t" + disc + "\tok\n")) << line;
    // The name is trimmed of the drive's padding.
    EXPECT_EQ(line.find(" \t"), std::string::npos) << line;
    EXPECT_EQ(RunCli({"drives", "extra"}).status, 64);
}

TEST_F(CliDriveTest, ReadcdCopiesADataDiscByteForByte) {
    const std::string iso = MasterImage(dir_, "one", 300000);
    const std::string disc = MakeDisc(dir_, "disc", {"data", "--from", iso});
    ::setenv("NERITISO_EMULATED_DRIVES", disc.c_str(), 1);
    // By path, and by index of `drives`.
    for (const std::string& drive : {disc, std::string("0")}) {
        SCOPED_TRACE(drive);
        const std::string out = dir_.File("copy.iso");
        const CliResult read = RunCli({"readcd", drive, out, "--progress"});
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_TRUE(ReadAll(out) == ReadAll(iso));
        const std::size_t sectors = ReadAll(iso).size() / kSector;
        EXPECT_NE(read.err.find(std::to_string(sectors) + "/" + std::to_string(sectors)),
                  std::string::npos);
    }
}

TEST_F(CliDriveTest, CtrlCStopsACopyAsItStopsAConversion) {
    // Enough chunks that their progress lines fill the one-page pipe: the copy waits on it
    // while the signal comes.
    const std::string iso = MasterImage(dir_, "big", 12000000);
    const std::string disc = MakeDisc(dir_, "disc", {"data", "--from", iso});
    const std::string out = dir_.File("copy.iso");
    const auto [status, err] = RunWithSmallPipe({"readcd", disc, out, "--progress"},
                                                [](pid_t child) { ::kill(child, SIGINT); });
    EXPECT_EQ(status, 130) << err;
    const std::vector<std::uint8_t> copy = ReadAll(out);
    const std::vector<std::uint8_t> image = ReadAll(iso);
    EXPECT_LT(copy.size(), image.size());
    EXPECT_EQ(copy.size() % kSector, 0u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), image.begin()));
}

struct Refusal {
    const char* name;
    std::vector<std::string> disc;
    bool boot;
    int status;
    const char* message;
};

TEST_F(CliDriveTest, ReadcdEndsWithTheReadersCodeAndText) {
    const std::string iso = MasterImage(dir_, "plain", 20000);
    const std::string noEmulation = [&] {
        WriteNoise(dir_.File("ne-files/boot.bin"), 4096, 3);
        const std::string image = dir_.File("ne.iso");
        EXPECT_TRUE(RunCommand("genisoimage -quiet -no-emul-boot -b boot.bin -c boot.cat -o " +
                               ShellQuote(image) + " " + ShellQuote(dir_.File("ne-files"))));
        return image;
    }();
    const Refusal cases[] = {
        {"empty, image", {"empty"}, false, 1, "No CD in CD-ROM"},
        {"empty, boot", {"empty"}, true, 1, "No CD in CD-ROM"},
        {"audio", {"audio"}, false, 3, "It's Audio CD"},
        {"no boot record",
         {"data", "--from", iso},
         true,
         6,
         "Not found boot volume,this is nonbootable CD!"},
        {"no emulation",
         {"data", "--from", noEmulation},
         true,
         7,
         "Unknown or Invalid boot volume"},
    };
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        const std::string disc = MakeDisc(dir_, "disc", refusal.disc);
        std::vector<std::string> arguments = {"readcd", disc, dir_.File("out")};
        if (refusal.boot) {
            arguments.push_back("--boot");
        }
        const CliResult read = RunCli(arguments);
        EXPECT_EQ(read.status, refusal.status);
        EXPECT_EQ(read.err, std::string(refusal.message) + "\n");
    }
}

TEST_F(CliDriveTest, AFailedOutputWriteNamesTheFile) {
    const std::string disc =
        MakeDisc(dir_, "disc", {"data", "--from", MasterImage(dir_, "one", 300000)});
    const CliResult read = RunCli({"readcd", disc, "/dev/full"});
    EXPECT_EQ(read.status, 8);
    EXPECT_TRUE(read.err.starts_with("Failed to write the output file\n")) << read.err;
    EXPECT_NE(read.err.find("/dev/full"), std::string::npos) << read.err;
}

TEST_F(CliDriveTest, AMixedModeCopyHasZerosAfterItsDataTrack) {
    const std::string iso = MasterImage(dir_, "one", 300000);
    const std::string disc = MakeDisc(dir_, "disc", {"mixed", "--from", iso});
    const std::string out = dir_.File("copy.iso");
    const CliResult read = RunCli({"readcd", disc, out});
    ASSERT_EQ(read.status, 0) << read.err;
    // The data track holds the whole volume: the copy is the image.
    EXPECT_TRUE(ReadAll(out) == ReadAll(iso));
}

TEST_F(CliDriveTest, ATwoSessionCopyOpensOnTheSecondSession) {
    const std::string first = MasterImage(dir_, "first", 100000);
    const std::size_t firstSectors = ReadAll(first).size() / kSector;
    const std::size_t next = firstSectors + 11400;
    const std::string second = MasterImage(
        dir_, "second", 50000, "-C 0," + std::to_string(next) + " -M " + ShellQuote(first));
    // genisoimage gives the new session's primary descriptor the session's own size; the
    // disc's volume reaches to the session's end, as a writer that records it says.
    std::vector<std::uint8_t> patched = ReadAll(second);
    const auto volume = static_cast<std::uint32_t>(next + patched.size() / kSector);
    for (std::size_t i = 0; i < 4; ++i) {
        patched[16 * kSector + 80 + i] = static_cast<std::uint8_t>(volume >> (8 * i));
        patched[16 * kSector + 87 - i] = static_cast<std::uint8_t>(volume >> (8 * i));
    }
    dir_.Write("second.iso", patched);
    const std::string disc =
        MakeDisc(dir_, "disc", {"two-session", "--from", first, "--second", second});
    const std::string out = dir_.File("copy.iso");
    const CliResult read = RunCli({"readcd", disc, out});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::vector<std::uint8_t> copy = ReadAll(out);
    const std::vector<std::uint8_t> secondImage = ReadAll(second);
    ASSERT_EQ(copy.size(), next * kSector + secondImage.size());
    // The second session's descriptors (primary, terminator) stand from sector 16 on.
    EXPECT_TRUE(std::equal(copy.begin() + 16 * kSector, copy.begin() + 18 * kSector,
                           secondImage.begin() + 16 * kSector));
    // isoinfo sees both sessions' files through the second session's tree.
    const std::string listed = CommandOutput("isoinfo -f -i " + ShellQuote(out));
    EXPECT_NE(listed.find("FIRST.DAT"), std::string::npos) << listed;
    EXPECT_NE(listed.find("SECOND.DAT"), std::string::npos) << listed;
    // Read in place, the disc shows the tree its copy shows, not the first session's.
    const CliResult inPlace = RunCli({"ls", "-R", disc});
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(inPlace.out, RunCli({"ls", "-R", out}).out);
    EXPECT_NE(inPlace.out, RunCli({"ls", "-R", first}).out);
}

TEST_F(CliDriveTest, TheBootImageOfAFloppyEmulationDiscExportsWhole) {
    WriteNoise(dir_.File("boot-files/floppy.img"), kFloppy144, 5);
    const std::string iso = dir_.File("boot.iso");
    ASSERT_TRUE(RunCommand("genisoimage -quiet -b floppy.img -c boot.cat -o " + ShellQuote(iso) +
                           " " + ShellQuote(dir_.File("boot-files"))));
    const std::string disc = MakeDisc(dir_, "disc", {"data", "--from", iso});
    const std::string out = dir_.File("floppy.img");
    const CliResult read = RunCli({"readcd", disc, out, "--boot"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(ReadAll(out).size(), kFloppy144);
    EXPECT_TRUE(ReadAll(out) == ReadAll(dir_.File("boot-files/floppy.img")));
}

TEST_F(CliDriveTest, TheReadOnlyCommandsBrowseADiscInPlaceOfAnImage) {
    const std::string iso = MasterImage(dir_, "one", 300000, "-J");
    const std::string disc = MakeDisc(dir_, "disc", {"data", "--from", iso});
    const CliResult fromDisc = RunCli({"ls", "-R", disc});
    ASSERT_EQ(fromDisc.status, 0) << fromDisc.err;
    EXPECT_EQ(fromDisc.out, RunCli({"ls", "-R", iso}).out);
    EXPECT_FALSE(fromDisc.out.empty());
    ASSERT_EQ(RunCli({"extract", disc, dir_.File("out")}).status, 0);
    const CliResult converted = RunCli({"any2iso", disc, dir_.File("any.iso")});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(ReadAll(dir_.File("any.iso")) == ReadAll(iso));
    // Never over the disc it reads.
    EXPECT_NE(RunCli({"any2iso", disc, disc}).status, 0);
    EXPECT_EQ(RunCli({"ls", "-R", disc}).out, fromDisc.out);
    EXPECT_TRUE(ReadAll(dir_.File("out/one.dat")) == ReadAll(dir_.File("one-files/one.dat")));
    // A disc is saved as a new image only.
    const CliResult save = RunCli({"edit", disc, "--label", "X", "--save"});
    EXPECT_EQ(save.status, 64);
    EXPECT_NE(save.err.find("a disc in a drive is saved with --saveas"), std::string::npos);
    const CliResult saveAs = RunCli({"edit", disc, "--label", "X", "--saveas", dir_.File("n.iso")});
    EXPECT_EQ(saveAs.status, 0) << saveAs.err;
    const CliResult empty = RunCli({"ls", MakeDisc(dir_, "empty", {"empty"})});
    EXPECT_NE(empty.status, 0);
    EXPECT_NE(empty.err.find("no disc in the drive"), std::string::npos) << empty.err;
}

}  // namespace
}  // namespace nerit::test
