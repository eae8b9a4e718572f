// What neritiso-cli's edit operations say when they refuse, with which status, and what a
// saved edit holds as isoinfo lists it: the messages a script reads stay as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_runner.h"
#include "tests/cli/peer_readers.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

// isoinfo's Joliet paths of the image, sorted.
std::vector<std::string> JolietPaths(const std::string& image) {
    // Keeps one path per line of isoinfo's Joliet listing, sorted so comparisons do not depend on
    // listing order.
    std::istringstream listing(CommandOutput("isoinfo -J -f -i " + ShellQuote(image)));
    std::vector<std::string> paths;
    for (std::string line; std::getline(listing, line);) {
        paths.push_back(line);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Each test starts from made.iso, built with `new` from folder d (holding e) and top.txt. It
// therefore holds /d, /d/e and /top.txt.
class CliEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ToolsInstalled({"isoinfo"}));
        std::filesystem::create_directories(dir_.File("d/e"));
        std::ofstream(dir_.File("top.txt")) << "top\n";
        ASSERT_EQ(RunCli({"new", "--add", "/=" + dir_.File("d"), "--add",
                          "/=" + dir_.File("top.txt"), "--saveas", image_})
                      .status,
                  0);
    }

    // `edit` of the image with operations, saved as out.iso.
    CliResult EditAndSave(const std::vector<std::string>& operations) {
        // The operations sit between the image and --saveas in the order given. The target is
        // always out.iso, so made.iso is never overwritten.
        std::vector<std::string> arguments = {"edit", image_};
        arguments.insert(arguments.end(), operations.begin(), operations.end());
        arguments.insert(arguments.end(), {"--saveas", dir_.File("out.iso")});
        return RunCli(arguments);
    }

    TempDir dir_;
    // Declared after dir_, so dir_ is already constructed when File is called here; placing this
    // member above dir_ would use it unconstructed.
    const std::string image_ = dir_.File("made.iso");
};

TEST_F(CliEdit, RefusalsNameTheirCauseAndSaveNothing) {
    const std::string failed = "ISO action is Failed\n";
    struct Case {
        std::vector<std::string> operations;
        int status;
        std::string err;
    };
    // Name clashes exit 15 with a single line, and letter case does not matter, as /D against d
    // shows. Other refusals exit 1 with the failed line, then the cause. An added file that cannot
    // be read exits 13 with the system's reason.
    const Case cases[] = {
        {{"--mkdir", "/D"}, 15, "D has already been existed!\n"},
        {{"--mkdir", "/nope/x"}, 1, failed + "/nope is not a folder of the image\n"},
        {{"--mkdir", "/nope/"}, 1, failed + "/nope is not a folder of the image\n"},
        {{"--mkdir", "/"}, 1, failed + "--mkdir takes IMAGEDIR/NAME, not /\n"},
        {{"--rename", "/d=TOP.TXT"}, 15, "TOP.TXT has already been existed!\n"},
        {{"--rename", "/nope=x"}, 1, failed + "/nope is not in the image\n"},
        {{"--rename", "/d"}, 1, failed + "--rename takes PATH=NEWNAME, not /d\n"},
        {{"--rm", "/"}, 1, failed + "the root cannot be removed\n"},
        {{"--rm", "/nope"}, 1, failed + "/nope is not in the image\n"},
        {{"--copy", "/top.txt=/"}, 15, "top.txt has already been existed!\n"},
        {{"--copy", "/top.txt=/top.txt"}, 1, failed + "/top.txt is not a folder of the image\n"},
        {{"--copy", "/nope=/d"}, 1, failed + "/nope is not in the image\n"},
        {{"--copy", "/d"}, 1, failed + "--copy takes PATH=IMAGEDIR, not /d\n"},
        {{"--copy", "/d=/d"}, 1, failed + "/d cannot go into itself\n"},
        {{"--copy", "/d=/d/e/"}, 1, failed + "/d cannot go into /d/e, a folder inside it\n"},
        {{"--add", "/=" + dir_.File("top.txt")}, 15, "top.txt has already been existed!\n"},
        {{"--add", "/nope=" + dir_.File("top.txt")},
         1,
         failed + "/nope is not a folder of the image\n"},
        {{"--add", "/d=" + dir_.File("missing")},
         13,
         "Can't load the specified file\nleft out " + dir_.File("missing") +
             ": No such file or directory\n"},
        // An operation after a refused one never runs.
        {{"--rm", "/nope", "--mkdir", "/D"}, 1, failed + "/nope is not in the image\n"},
    };
    // Since no case saves, each case edits the same unchanged made.iso, and out.iso must still be
    // absent afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operations[0] + " " + c.operations[1]);
        const CliResult result = EditAndSave(c.operations);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir_.File("out.iso")));
    }
}

TEST_F(CliEdit, OperationsRunInTheOrderGiven) {
    struct Case {
        std::vector<std::string> operations;
        std::vector<std::string> paths;  // isoinfo -J -f of the saved image
    };
    // Later operations see earlier ones' results. In the last case, /top/e is removed under d's
    // new name, then added back from disk, so the paths end as they began under the new name.
    const Case cases[] = {
        {{"--mkdir", "/d/e/new", "--rename", "/top.txt=moved.txt"},
         {"/d", "/d/e", "/d/e/new", "/moved.txt"}},
        {{"--copy", "/top.txt=/d/e", "--rm", "/top.txt"}, {"/d", "/d/e", "/d/e/top.txt"}},
        {{"--rename", "/d=top", "--rm", "/top/e", "--add", "/top=" + dir_.File("d/e")},
         {"/top", "/top.txt", "/top/e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operations[0] + " " + c.operations[1]);
        const CliResult result = EditAndSave(c.operations);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(JolietPaths(dir_.File("out.iso")), c.paths);
    }
}

TEST_F(CliEdit, RenamingTheRootNamesTheVolume) {
    const std::string out = dir_.File("out.iso");
    // Renaming / sets the volume id that isoinfo -d prints, and every Joliet path stays as it was.
    ASSERT_EQ(RunCli({"edit", image_, "--rename", "/=ARCHIVE_2024", "--saveas", out}).status, 0);
    EXPECT_NE(CommandOutput("isoinfo -d -i " + ShellQuote(out)).find("Volume id: ARCHIVE_2024"),
              std::string::npos);
    EXPECT_EQ(JolietPaths(out), JolietPaths(image_));
}

// Links in an added folder are saved as links, none followed: one to a large file adds none
// of its bytes, a dangling one or a loop does not stop the save, one to a folder holds nothing.
TEST(CliDiskLinks, SavedLinksCarryNoDataOfTheirTargets) {
    ASSERT_TRUE(ToolsInstalled({"isoinfo"}));
    const TempDir dir;
    namespace fs = std::filesystem;
    std::ofstream(dir.File("big.bin")).close();
    // A 64 MiB file. An image under 1 MiB shows that none of these bytes were saved through the
    // link to it.
    fs::resize_file(dir.File("big.bin"), 64U << 20U);
    fs::create_directories(dir.File("d/sub"));
    std::ofstream(dir.File("d/sub/inner.txt")) << "inner\n";
    // Links to a file, to nothing and to a folder, plus a pair pointing at each other.
    fs::create_symlink("../big.bin", dir.File("d/to-big"));
    fs::create_symlink("nowhere", dir.File("d/dangling"));
    fs::create_directory_symlink("sub", dir.File("d/to-sub"));
    fs::create_symlink("b", dir.File("d/a"));
    fs::create_symlink("a", dir.File("d/b"));
    const std::string image = dir.File("links.iso");
    const CliResult saved = RunCli({"new", "--add", "/=" + dir.File("d"), "--saveas", image});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_LT(fs::file_size(image), 1U << 20U);
    const Listing listing = ParseIsoinfo(CommandOutput("isoinfo -J -l -i " + ShellQuote(image)));
    // Each link is one non-folder entry of size 0.
    for (const char* link : {"d/to-big", "d/dangling", "d/to-sub", "d/a", "d/b"}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(listing.count(link), 1U);
        EXPECT_FALSE(listing.at(link).directory);
        EXPECT_EQ(listing.at(link).size, 0U);
    }
    // The folder link is not walked. inner.txt appears only under d/sub, with its 6 bytes
    // "inner\n".
    EXPECT_EQ(listing.count("d/to-sub/inner.txt"), 0U);
    EXPECT_EQ(listing.at("d/sub/inner.txt").size, 6U);
}

}  // namespace
}  // namespace nerit::test
