// Raw images edited and saved in place with neritiso-cli, from end to end: a BIN made by
// iso2bin (Mode 1) and one made by the test's Mode 2 Form 1 encoder take an added file, a
// removed one and a file that grows them past their end, and after each save the independent
// checker finds every sector of the whole file valid, while isoinfo, 7-Zip and bsdtar list and
// extract the edited tree from the image bin2iso gives back. Images that cannot be saved in
// place exit with their code and stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/iso9660.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/peer_readers.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/raw_sector_images.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

// Each test gets a fresh TempDir; SetUp fills it with a three-file source tree, two extra host
// files for the edits and a.iso built from that tree by the CLI, so a.iso holds /a.txt and the
// folder /sub with b.bin and c.dat.
class CliRawSave : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs, so a host without these peer
        // tools fails at once rather than partway through a save.
        ASSERT_TRUE(ToolsInstalled({"isoinfo", "7z", "bsdtar", "genisoimage"}));
        // The sizes span the sector edges: 70000 bytes cover several 2048-byte sectors, 2049 is
        // one byte past one sector, and big.bin at 1 MiB + 1 is the file that must push the image
        // past its old end.
        WriteNoise(dir_.File("tree/a.txt"), 1000, 1);
        WriteNoise(dir_.File("tree/sub/b.bin"), 70000, 2);
        WriteNoise(dir_.File("tree/sub/c.dat"), 2049, 3);
        WriteNoise(dir_.File("new.txt"), 6, 4);
        WriteNoise(dir_.File("big.bin"), (1U << 20U) + 1, 5);
        // "/=" puts each host path under the image root, so the folder tree/sub lands as /sub; the
        // expected paths /sub/b.bin and /sub/c.dat rest on that.
        ASSERT_EQ(RunCli({"new", "--add", "/=" + dir_.File("tree/a.txt"), "--add",
                          "/=" + dir_.File("tree/sub"), "--saveas", dir_.File("a.iso")})
                      .status,
                  0);
    }

    // The image's files by the peers, after bin2iso: each lists exactly these paths and
    // extracts the host file's bytes for each.
    void ExpectPeersRead(const std::string& bin, const std::map<std::string, std::string>& files) {
        // One back.iso serves every call; it is removed first so bin2iso always writes a new file
        // instead of meeting the previous step's.
        const std::string iso = dir_.File("back.iso");
        std::filesystem::remove(iso);
        ASSERT_EQ(RunCli({"bin2iso", bin, iso}).status, 0);
        // isoinfo -f lists folders as well as files, and /sub stays through every step, so it is
        // the one folder added to the expected set.
        std::set<std::string> paths = {"/sub"};
        std::set<std::string> sevenZipFiles;
        for (const auto& [path, host] : files) {
            paths.insert(path);
            // The map keys start with '/', while 7-Zip names entries without it, so the leading
            // slash is dropped for its set.
            sevenZipFiles.insert(path.substr(1));
        }
        std::istringstream isoinfo(CommandOutput("isoinfo -J -f -i " + ShellQuote(iso)));
        std::set<std::string> listed;
        for (std::string line; std::getline(isoinfo, line);) {
            listed.insert(line);
        }
        EXPECT_EQ(listed, paths) << "isoinfo";
        std::set<std::string> sevenZip;
        // Only 7-Zip's file entries are compared; its folder entries are skipped.
        for (const auto& [path, entry] : ParseSevenZip(CommandOutput("7z l -slt " + iso))) {
            if (!entry.directory) {
                sevenZip.insert(path);
            }
        }
        EXPECT_EQ(sevenZip, sevenZipFiles) << "7-Zip";
        for (const auto& [path, host] : files) {
            const std::string expected = FileText(host);
            // bsdtar and 7-Zip take the member name without the leading slash.
            const std::string inside = ShellQuote(path.substr(1));
            EXPECT_EQ(CommandOutput("bsdtar -xOf " + ShellQuote(iso) + " " + inside), expected)
                << "bsdtar " << path;
            // 7-Zip's stderr is discarded so that only the extracted bytes are compared with the
            // host file.
            EXPECT_EQ(CommandOutput("7z e -so " + ShellQuote(iso) + " " + inside + " 2>/dev/null"),
                      expected)
                << "7-Zip " << path;
        }
    }

    TempDir dir_;
};

// The file must be a whole number of raw sectors, and the checker's summary must count all of them
// with none bad: a file of N raw sectors must give "N sectors checked, 0 bad". Its full report is
// printed only on failure.
void ExpectEverySectorValid(const std::string& bin, const std::string& options) {
    const auto length = std::filesystem::file_size(bin);
    EXPECT_EQ(length % iso::kRawSectorSize, 0U);
    const SectorCheck check = CheckRawSectors(bin, options);
    EXPECT_EQ(check.summary,
              std::to_string(length / iso::kRawSectorSize) + " sectors checked, 0 bad")
        << check.report;
}

// Both kinds of BIN go through the same three saves, each edit working on the result of the one
// before.
TEST_F(CliRawSave, EditedBinsKeepValidSectorsAndTheirTree) {
    struct Kind {
        const char* label;
        bool mode2;
        std::string checkOptions;
    };
    // checkOptions tells the checker which sector layout to expect in the file.
    const Kind kinds[] = {{"iso2bin, mode 1", false, "--mode 1"},
                          {"encoded mode 2 form 1", true, "--mode 2"}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        const std::string bin = dir_.File(kind.mode2 ? "mode2.bin" : "mode1.bin");
        if (kind.mode2) {
            // The Mode 2 image comes from the test's own encoder fed a.iso's bytes; the Mode 1
            // image comes from the CLI's iso2bin.
            dir_.Write("mode2.bin", Mode2Form1Sectors(ReadAll(dir_.File("a.iso"))));
        } else {
            ASSERT_EQ(RunCli({"iso2bin", dir_.File("a.iso"), bin}).status, 0);
        }
        {
            // The untouched BIN is checked first, under its own trace, so a bad fixture is not
            // mistaken for a bad save.
            SCOPED_TRACE("the fixture");
            ExpectEverySectorValid(bin, kind.checkOptions);
        }
        // The size before any edit is kept for the final check that the last step grew the file.
        const auto before = std::filesystem::file_size(bin);
        // The expected tree, mapped from image path to host file; each step updates it to match
        // its edit.
        std::map<std::string, std::string> files = {
            {"/a.txt", dir_.File("tree/a.txt")},
            {"/sub/b.bin", dir_.File("tree/sub/b.bin")},
            {"/sub/c.dat", dir_.File("tree/sub/c.dat")},
        };
        struct Step {
            std::vector<std::string> operation;
            const char* added;
            const char* addedFrom;
            const char* removed;
        };
        // The steps run in order on the same BIN: add a small file at the root, remove /a.txt,
        // then add the 1 MiB + 1 byte big.bin under /sub, which cannot fit in the room the image
        // had.
        const Step steps[] = {
            {{"--add", "/=" + dir_.File("new.txt")}, "/new.txt", "new.txt", nullptr},
            {{"--rm", "/a.txt"}, nullptr, nullptr, "/a.txt"},
            {{"--add", "/sub=" + dir_.File("big.bin")}, "/sub/big.bin", "big.bin", nullptr},
        };
        for (const Step& step : steps) {
            // The trace shows the edit, such as "--rm /a.txt".
            SCOPED_TRACE(step.operation[0] + " " + step.operation[1]);
            std::vector<std::string> arguments = {"edit", bin};
            arguments.insert(arguments.end(), step.operation.begin(), step.operation.end());
            arguments.emplace_back("--save");
            const CliResult saved = RunCli(arguments);
            ASSERT_EQ(saved.status, 0) << saved.err;
            // The expected map follows the edit: an added path maps to its host file, and a
            // removed path is erased.
            if (step.added != nullptr) {
                files[step.added] = dir_.File(step.addedFrom);
            }
            if (step.removed != nullptr) {
                files.erase(step.removed);
            }
            ExpectEverySectorValid(bin, kind.checkOptions);
            ExpectPeersRead(bin, files);
        }
        // After all three steps the file must be longer than the BIN first made.
        EXPECT_GT(std::filesystem::file_size(bin), before) << "grown past the old end";
    }
}

TEST_F(CliRawSave, ImagesThatCannotBeSavedInPlaceExitWithTheirCodeAndStayAsTheyWere) {
    struct Case {
        const char* label;
        std::string image;
        std::string added;
        int status;
        std::string message;
    };
    // NERIT_PEER_DATA is a macro naming the folder of sample images.
    const std::string peer = std::string(NERIT_PEER_DATA) + "/videocd.nrg";
    // Each case pairs an image with the file to add and the exit status and trailing stderr the
    // CLI must give: 16 for the Nero image lacking room for big.bin, 31 for the Video CD sample.
    const Case cases[] = {
        {"a Nero image without room for a megabyte",
         dir_.Write("room.nrg", WithNeroFooter(Mode1Sectors(ReadAll(dir_.File("a.iso"))), true)),
         dir_.File("big.bin"), 16, "No enough space to add file or directory!\n"},
        // The sample holds a part of a disc only: opening it notes the files it cuts short.
        {"a Video CD's Nero image (2336-byte sectors without sync)",
         dir_.Write("videocd.nrg", ReadAll(peer)), dir_.File("new.txt"), 31,
         "Can't write CD image file!\nCan't write " + dir_.File("videocd.nrg") +
             " in place: its raw sectors are of a kind that cannot be written; save it as a new "
             "image\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The bytes taken before the edit prove that a refused save left the image untouched.
        const Bytes before = ReadAll(c.image);
        const CliResult result = RunCli({"edit", c.image, "--add", "/=" + c.added, "--save"});
        EXPECT_EQ(result.status, c.status);
        // ends_with allows the earlier stderr lines, such as the Video CD image's notes on the
        // files it cuts short.
        EXPECT_TRUE(result.err.ends_with(c.message)) << result.err;
        EXPECT_TRUE(ReadAll(c.image) == before);
    }
}

}  // namespace
}  // namespace nerit::test
