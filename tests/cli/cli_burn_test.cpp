// neritiso-cli's burn and blank against the emulated writer: a burned image reads back with
// readcd as its sectors and isoinfo lists the copy as it lists the image; failures end with
// their codes and texts; Ctrl-C stops between two writes and leaves the session open.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/cli/cli_runner.h"
#include "tests/cli/drive_fixtures.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

// Sector counts below are image bytes divided by this.
constexpr std::size_t kSector = 2048;
// The first 16 sectors, 32768 bytes, which precede the volume descriptors.
constexpr std::size_t kSystemArea = 16 * kSector;

// EXPECT rather than ASSERT, so a failed isoinfo still lets the test compare whatever text was
// written.
std::string IsoinfoListing(const std::string& image) {
    const std::string listing = image + ".listing";
    EXPECT_TRUE(RunCommand("isoinfo -R -l -i " + ShellQuote(image) + " > " + ShellQuote(listing)));
    return FileText(listing);
}

class CliBurnTest : public ::testing::Test {
  protected:
    // An ASSERT here stops the test before its body when a tool is missing; the variables are
    // reset so a drive set by one test does not reach the next.
    void SetUp() override {
        ASSERT_TRUE(ToolsInstalled({"genisoimage", "isoinfo"}));
        ::setenv("NERITISO_DEVICE_PATHS", "", 1);
        ::unsetenv("NERITISO_EMULATED_DRIVES");
    }
    void TearDown() override { ::unsetenv("NERITISO_EMULATED_DRIVES"); }

    // The disc read back with readcd, as far as the image goes.
    std::vector<std::uint8_t> ReadBack(const std::string& disc, std::size_t bytes) {
        const std::string copy = dir_.File("copy.iso");
        const CliResult read = RunCli({"readcd", disc, copy});
        EXPECT_EQ(read.status, 0) << read.err;
        std::vector<std::uint8_t> back = ReadAll(copy);
        // The disc may read back longer than the image; cutting to the image's size makes the
        // comparison exact, while a short read stays short and fails it.
        back.resize(std::min(back.size(), bytes));
        return back;
    }

    TempDir dir_;
};

TEST_F(CliBurnTest, ABurnedImageReadsBackAsItsSectors) {
    // Noise in the system area (-G), as a hybrid image has boot code and partitions there.
    WriteNoise(dir_.File("system-area"), kSystemArea, 7);
    const std::string iso = MasterImage(dir_, "one", 400000, "-J -G " + dir_.File("system-area"));
    std::vector<std::uint8_t> image = ReadAll(iso);
    const std::string disc = MakeDisc(dir_, "disc", {"cdr"});
    ::setenv("NERITISO_EMULATED_DRIVES", disc.c_str(), 1);
    // By index of `drives`.
    const CliResult burned = RunCli({"burn", "0", iso, "--speed", "1411", "--verify"});
    ASSERT_EQ(burned.status, 0) << burned.err;
    // The verify line counts 2048-byte sectors of the image.
    const std::size_t sectors = image.size() / kSector;
    EXPECT_EQ(burned.out, "verified " + std::to_string(sectors) + " sectors\n");
    EXPECT_EQ(burned.err, "");
    const std::vector<std::uint8_t> back = ReadBack(disc, image.size());
    // The disc is the image, byte for byte, its system area too.
    EXPECT_TRUE(back == image);
    // The copy must also list the same tree through isoinfo.
    EXPECT_EQ(IsoinfoListing(dir_.File("copy.iso")), IsoinfoListing(iso));

    // A written disc takes no second burn.
    const CliResult again = RunCli({"burn", disc, iso});
    // A refused burn exits 1 with the "ISO action is Failed" line before the reason.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "ISO action is Failed\nThe disc is not blank\n");
}

TEST_F(CliBurnTest, ProgressTellsTheSectorsAndTheStages) {
    const std::string iso = MasterImage(dir_, "one", 100000);
    const std::string disc = MakeDisc(dir_, "disc", {"cdrw"});
    const CliResult burned = RunCli({"burn", disc, iso, "--verify", "--progress"});
    ASSERT_EQ(burned.status, 0) << burned.err;
    const std::string total = std::to_string(ReadAll(iso).size() / kSector);
    // A stage that is missing gives npos, the largest value, so any EXPECT_LT with it on the left
    // fails.
    const std::size_t writing = burned.err.find("Writing ...\n0/" + total + "\n");
    // Writing ends at total/total just before Close Session begins.
    const std::size_t closing = burned.err.find(total + "/" + total + "\nClose Session ...\n");
    const std::size_t verifying = burned.err.find("Verifying ...\n0/" + total + "\n");
    EXPECT_LT(writing, closing) << burned.err;
    EXPECT_LT(closing, verifying) << burned.err;
    // Verifying's last progress line is also total/total and ends the output.
    EXPECT_TRUE(burned.err.ends_with(total + "/" + total + "\n")) << burned.err;
}

TEST_F(CliBurnTest, ATestWriteAndABlankLeaveADiscThatBurnsAgain) {
    const std::string iso = MasterImage(dir_, "one", 100000);
    const std::vector<std::uint8_t> image = ReadAll(iso);
    const std::string disc = MakeDisc(dir_, "disc", {"cdrw"});
    // A test write leaves the disc blank, so the real burn that follows must succeed.
    ASSERT_EQ(RunCli({"burn", disc, iso, "--test"}).status, 0);
    // Still blank: a real burn follows.
    ASSERT_EQ(RunCli({"burn", disc, iso}).status, 0);
    // Once written the disc refuses another burn, until blanked.
    EXPECT_EQ(RunCli({"burn", disc, iso}).status, 1);
    const CliResult blanked = RunCli({"blank", disc});
    ASSERT_EQ(blanked.status, 0) << blanked.err;
    const CliResult readBlank = RunCli({"readcd", disc, dir_.File("blank.iso")});
    // A blanked disc holds nothing for readcd to read.
    EXPECT_NE(readBlank.status, 0);
    ASSERT_EQ(RunCli({"burn", disc, iso, "--verify"}).status, 0);
    EXPECT_TRUE(ReadBack(disc, image.size()) == image);
}

// One failing burn: the disc's options for MakeDisc, extra burn options, and the expected status
// and stderr.
struct Refusal {
    const char* name;
    std::vector<std::string> disc;
    std::vector<std::string> options;
    int status;
    std::string err;
};

TEST_F(CliBurnTest, FailuresEndWithTheirCodeAndText) {
    const std::string iso = MasterImage(dir_, "one", 100000);
    const std::string sectors = std::to_string(ReadAll(iso).size() / kSector);
    // One sector fewer than the image needs, so the size check must refuse it.
    const std::string oneShort = std::to_string(ReadAll(iso).size() / kSector - 1);
    const std::vector<Refusal> refusals = {
        {"bad burn",
         {"cdr", "--fault", "corrupt=20"},
         {"--verify"},
         33,
         "The disc differs from the image\nsector 20 differs from the image\n"},
        {"refused write",
         {"cdr", "--fault", "write-error=40"},
         {},
         32,
         "Fail to write the disc\nWRITE at sector 0: MEDIUM ERROR: WRITE ERROR\n"},
        {"too small",
         {"cdr", "--size", oneShort},
         {},
         24,
         "No enough disk space!\nIMAGE needs " + sectors + " sectors, the disc holds " + oneShort +
             "\n"},
        {"closed", {"closed-cdr"}, {}, 1, "ISO action is Failed\nThe disc is not blank\n"},
        {"no disc", {"empty"}, {}, 1, "ISO action is Failed\nNo CD-R/RW disc in\n"},
        {"no test writing",
         {"cdr", "--writer", "no-test-write"},
         {"--test"},
         1,
         "ISO action is Failed\nthe drive refused the write parameters: ILLEGAL REQUEST: "
         "INVALID FIELD IN PARAMETER LIST\n"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Each case builds its disc from its own options.
        const std::string disc = MakeDisc(dir_, "disc", refusal.disc);
        std::vector<std::string> arguments = {"burn", disc, iso};
        arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
        const CliResult burned = RunCli(arguments);
        EXPECT_EQ(burned.status, refusal.status);
        std::string expected = refusal.err;
        // The table cannot hold the image path, so the placeholder "IMAGE", five characters long,
        // is replaced here.
        if (const std::size_t at = expected.find("IMAGE"); at != std::string::npos) {
            expected.replace(at, 5, iso);
        }
        EXPECT_EQ(burned.err, expected);
    }
    const std::string disc = MakeDisc(dir_, "disc", {"cdr"});
    EXPECT_EQ(
        RunCli({"burn", disc, dir_.File("missing.iso")}).err,
        "Can't find the file or file isn't CD image file!\n" + dir_.File("missing.iso") + "\n");
    // Blanking needs a CD-RW; this disc is a CD-R.
    EXPECT_EQ(RunCli({"blank", disc}).err,
              "ISO action is Failed\nno CD-RW to erase in the drive\n");
    // No emulated drive is set, so index 7 names no drive.
    EXPECT_EQ(RunCli({"burn", "7", iso}).status, 1);
    for (const std::vector<std::string>& usage : {std::vector<std::string>{"burn", disc},
                                                  {"burn", disc, iso, "--speed"},
                                                  {"burn", disc, iso, "--speed", "0"},
                                                  {"burn", disc, iso, "--fast"},
                                                  {"blank"},
                                                  {"blank", disc, disc}}) {
        // Usage errors exit 64: no image, --speed without value or with 0, an unknown option,
        // blank with no disc or two.
        EXPECT_EQ(RunCli(usage).status, 64) << usage.back();
    }
}

TEST_F(CliBurnTest, CtrlCStopsBetweenTwoWritesAndLeavesTheSessionOpen) {
    // A writer that takes its time: each write of 512 sectors lasts 0.85 s at 8X, and the
    // signal comes while the first one runs.
    const std::string iso = MasterImage(dir_, "big", 3000000);
    // At the 0.85 s per 512-sector write described above, the first write is still running when
    // the signal comes after 200 ms.
    const std::string disc = MakeDisc(dir_, "disc", {"cdr", "--writer", "real-time"});
    const auto [status, err] =
        RunWithSmallPipe({"burn", disc, iso, "--speed", "1411", "--progress"}, [](pid_t child) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::kill(child, SIGINT);
        });
    // 130 is 128 plus SIGINT's number 2, the shell's status for a run stopped by Ctrl-C.
    EXPECT_EQ(status, 130) << err;
    // The write under way ends; no other begins.
    EXPECT_NE(err.find("\n512/"), std::string::npos) << err;
    EXPECT_EQ(err.find("\n1024/"), std::string::npos) << err;
    EXPECT_EQ(err.find("Close Session"), std::string::npos) << err;
    // The track was begun and never closed: no blank disc, nor a finished one.
    EXPECT_EQ(RunCli({"burn", disc, iso}).err, "ISO action is Failed\nThe disc is not blank\n");
}

}  // namespace
}  // namespace nerit::test
