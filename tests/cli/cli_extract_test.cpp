// What scripts may rely on from `neritiso-cli extract`: which entries land where, the
// progress lines, exit statuses and messages, and Ctrl-C finishing the file being copied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/cli/cli_runner.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"
#include "tests/writer/extraction_fixture.h"
#include "tests/writer/folder_snapshot.h"

namespace nerit::test {
namespace {

// Root: A.TXT ("hello\n"), BIG.DAT (131073 bytes), an empty file, a name with a control
// character and a slash, and folder B holding C.DAT.
struct ContractImage {
    // dir is declared before path, so it exists when path's initializer writes the image into it.
    ContractImage() : path(dir.Write("contract.iso", Build().Image())) {}

    // Each Put writes at its sector × 2048, matching the sector and size given in the records.
    // A.TXT's 6 bytes start at 30 × 2048 = 61440.
    static ImageBuilder Build() {
        ImageBuilder image = PlainImage(
            {FileRecord("A.TXT;1", 30, 6), FileRecord("BIG.DAT;1", 40, 131073),
             FileRecord("EMPTY;1", 0, 0), FileRecord("odd\x01/", 31, 2), DirectoryRecord("B", 20)},
            120);
        image.Directory(20,
                        {SelfRecord(20), ParentRecord(kRootSector), FileRecord("C.DAT", 32, 3)});
        image.Put(30 * 2048, Id("hello\n"));
        image.Put(31 * 2048, Id("ok"));
        image.Put(32 * 2048, Id("c\n\n"));
        image.Put(40 * 2048, Pattern(131073, 1));
        return image;
    }

    TempDir dir;
    std::string path;
};

// No path and "/" both copy the root's contents straight into DEST, while "/B" brings the folder
// along. Named files land at DEST's top without their folders, and a path without a leading slash
// is accepted. The ;1 suffix is dropped, and the slash in the odd name becomes an underscore.
TEST(CliExtract, PutsAllFilesOrTheNamedPathsIntoDest) {
    const ContractImage image;
    const std::string big = "f:" + AsText(Pattern(131073, 1));
    struct Case {
        std::vector<std::string> paths;
        FolderSnapshot expected;
    };
    const Case cases[] = {
        {{},
         {{"A.TXT", "f:hello\n"},
          {"BIG.DAT", big},
          {"EMPTY", "f:"},
          {"odd\x01_", "f:ok"},
          {"B", "d"},
          {"B/C.DAT", "f:c\n\n"}}},
        {{"/"},
         {{"A.TXT", "f:hello\n"},
          {"BIG.DAT", big},
          {"EMPTY", "f:"},
          {"odd\x01_", "f:ok"},
          {"B", "d"},
          {"B/C.DAT", "f:c\n\n"}}},
        {{"/B"}, {{"B", "d"}, {"B/C.DAT", "f:c\n\n"}}},
        {{"B/C.DAT", "A.TXT"}, {{"C.DAT", "f:c\n\n"}, {"A.TXT", "f:hello\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paths.size() << " paths");
        const TempDir out;
        std::vector<std::string> arguments = {"extract", image.path, out.Path()};
        arguments.insert(arguments.end(), c.paths.begin(), c.paths.end());
        const CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // Without --progress nothing is printed to either stream.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(SnapshotFolder(out.Path()), c.expected);
    }
}

TEST(CliExtract, ProgressPrintsEachCallAsEscapedNameAndBytes) {
    const ContractImage image;
    const TempDir out;
    const CliResult progress =
        RunCli({"extract", "--progress", image.path, out.Path(), "/BIG.DAT", "/EMPTY", "/B"});
    EXPECT_EQ(progress.status, 0) << progress.err;
    EXPECT_EQ(progress.out, "");
    // Each file prints its name with 0, the bytes done after each 131072-byte step, and its size;
    // 131073 gives 0, 131072, 131073. An empty file prints only 0, and a folder prints its own 0
    // line before its files.
    EXPECT_EQ(progress.err,
              "BIG.DAT 0\nBIG.DAT 131072\nBIG.DAT 131073\n"
              "EMPTY 0\n"
              "B 0\nC.DAT 0\nC.DAT 3\n");
    const TempDir all;
    const CliResult root = RunCli({"extract", image.path, all.Path(), "--progress"});
    EXPECT_EQ(root.status, 0);
    // Extracting the root first reports the volume name as stored: 32 characters, TEST plus 28
    // spaces.
    const std::string volume = "TEST" + std::string(28, ' ');
    EXPECT_TRUE(root.err.starts_with(volume + " 0\nA.TXT 0\nA.TXT 6\n")) << root.err;
    // In progress lines, the control character and the slash are escaped as \x01 and \x2F.
    EXPECT_NE(root.err.find("\nodd\\x01\\x2F 0\nodd\\x01\\x2F 2\n"), std::string::npos) << root.err;
}

TEST(CliExtract, ExitsWithTheResultCodeAndItsMessage) {
    const ContractImage image;
    struct Case {
        const char* label;
        std::vector<std::string> extra;  // after IMAGE DEST
        bool plantFolderA;               // DEST/A.TXT is a folder
        bool plantFileA;                 // DEST/A.TXT holds "old"
        int status;
        std::string err;
        std::string a;  // DEST/A.TXT's snapshot value afterwards; empty: absent
    };
    const std::string failed = "ISO action is Failed\n";
    // Without --overwrite, an existing file is kept unchanged and the status is still 0.
    const Case cases[] = {
        {"missing path",
         {"/A.TXT", "/nope"},
         false,
         false,
         1,
         failed + "/nope is not in the image\n",
         ""},
        {"path below a file",
         {"/A.TXT/x"},
         false,
         false,
         1,
         failed + "/A.TXT/x is not in the image\n",
         ""},
        {"folder in the way", {"/A.TXT"}, true, false, 1, failed, "d"},
        {"existing file kept", {"/A.TXT"}, false, true, 0, "", "f:old"},
        {"existing file replaced", {"/A.TXT", "--overwrite"}, false, true, 0, "", "f:hello\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir out;
        if (c.plantFolderA) {
            ASSERT_EQ(::mkdir(out.File("A.TXT").c_str(), 0755), 0);
        }
        if (c.plantFileA) {
            std::ofstream(out.File("A.TXT")) << "old";
        }
        std::vector<std::string> arguments = {"extract", image.path, out.Path()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, c.status);
        // When a folder stands where A.TXT goes, the system's reason follows the failed line, and
        // the folder stays.
        const std::string err =
            c.plantFolderA ? c.err + "Can't create " + out.Path() + "/A.TXT: Is a directory\n"
                           : c.err;
        EXPECT_EQ(result.err, err);
        // A missing path, or one below a file, stops the command before anything is copied, so
        // even A.TXT, named first, is absent.
        FolderSnapshot expected;
        if (!c.a.empty()) {
            expected["A.TXT"] = c.a;
        }
        EXPECT_EQ(SnapshotFolder(out.Path()), expected);
    }
    const TempDir out;
    // A destination that does not exist is made; one that is a file is named.
    const CliResult madeDest = RunCli({"extract", image.path, out.File("new/dest"), "/A.TXT"});
    EXPECT_EQ(madeDest.status, 0) << madeDest.err;
    EXPECT_EQ(SnapshotFolder(out.File("new/dest")), (FolderSnapshot{{"A.TXT", "f:hello\n"}}));
    std::ofstream(out.File("file")) << "x";
    // A destination that is a file fails with 1 and the system's reason.
    const CliResult fileDest = RunCli({"extract", image.path, out.File("file")});
    EXPECT_EQ(fileDest.status, 1);
    EXPECT_EQ(fileDest.err,
              failed + "Can't open folder " + out.File("file") + ": Not a directory\n");
    std::filesystem::create_directory(out.File("read-only"));
    // The surrounding folders are set to 0755, so only read-only's 0555 refuses the create, giving
    // "Permission denied".
    for (const std::string& readable :
         {out.Path(), std::filesystem::path(image.path).parent_path().string()}) {
        ASSERT_EQ(::chmod(readable.c_str(), 0755), 0);
    }
    ASSERT_EQ(::chmod(out.File("read-only").c_str(), 0555), 0);
    const CliResult readOnly =
        RunCli({"extract", image.path, out.File("read-only"), "/A.TXT"}, true);
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(readOnly.err,
              failed + "Can't create " + out.File("read-only") + "/A.TXT: Permission denied\n");
    // A missing image exits 2 with two lines: the generic message and the system's reason.
    const CliResult noImage = RunCli({"extract", out.File("none.iso"), out.Path()});
    EXPECT_EQ(noImage.status, 2);
    EXPECT_EQ(noImage.err, "Can't find the file or file isn't CD image file!\nCan't open " +
                               out.File("none.iso") + ": No such file or directory\n");
    for (const std::vector<std::string>& usage : {std::vector<std::string>{"extract"},
                                                  {"extract", image.path},
                                                  {"extract", image.path, out.Path(), "--force"}}) {
        // Too few arguments or an unknown option exit 64.
        EXPECT_EQ(RunCli(usage).status, 64);
    }
}

TEST(CliExtract, CtrlCFinishesTheFileBeingCopiedAndStartsNoOther) {
    // A long name makes the progress lines of the 12 MiB file (97 lines) far more than the
    // pipe holds, so the command cannot finish the file before the signal is handled.
    const std::string longName(200, 'L');
    // 12 MiB in 131072-byte steps is 96 steps, and the 0 line makes the 97 progress lines.
    constexpr std::uint32_t kBigSize = 12U << 20U;
    const TempDir dir;
    // NEXT's 6 bytes sit at sector 30, before the big file's extent at sector 40.
    ImageBuilder builder =
        PlainImage({FileRecord(longName, 40, kBigSize), FileRecord("NEXT", 30, 6)}, 40);
    builder.Put(30 * 2048, Id("hello\n"));
    const std::string image = dir.Write("big.iso", builder.Image());
    // The data is a hole: the file only has to be long enough.
    ASSERT_EQ(::truncate(image.c_str(), 40 * 2048 + kBigSize), 0);
    const std::string dest = MakeDestination(dir);

    const auto [status, err] =
        RunWithSmallPipe({"extract", image, dest, "/" + longName, "/NEXT", "--progress"},
                         [](pid_t child) { ::kill(child, SIGINT); });
    // Unlike a conversion, an interrupted extraction exits 0 once the current file is done.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(err.starts_with(longName + " 0\n"));
    // The last line reports the whole size. On failure, only the last 300 characters are shown.
    EXPECT_TRUE(err.ends_with(longName + " " + std::to_string(kBigSize) + "\n"))
        << err.substr(err.size() > 300 ? err.size() - 300 : 0);
    struct stat big {};
    ASSERT_EQ(::stat((dest + "/" + longName).c_str(), &big), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(big.st_size), kBigSize);
    // The big file is whole, and NEXT, named after it, was never started.
    EXPECT_FALSE(std::filesystem::exists(dest + "/NEXT"));
}

}  // namespace
}  // namespace nerit::test
