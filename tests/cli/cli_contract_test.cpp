// What scripts may rely on: neritiso-cli's output lines, escapes, exit statuses and messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/cli/cli_runner.h"
#include "tests/support/image_builder.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

TEST(CliInfo, PrintsTheDescriptorsSectorTotalAndBootData) {
    ImageBuilder image(40);
    image.Primary(16, "CONTRACT", SelfRecord(19));
    image.BootRecord(17, 20);
    image.Terminator(18);
    image.Directory(19, {SelfRecord(19), ParentRecord(19)});
    image.BootCatalog(20, 0x88, 2, 30, {SectionHeader(0x91, 1), SectionEntry(0x88, 3, 800)});
    const TempDir dir;
    const CliResult result = RunCli({"info", dir.Write("boot.iso", image.Image())});
    ASSERT_EQ(result.status, 0) << result.err;
    // 720 sectors of 2048 bytes is the boot image's 1474560 bytes and 1440 sectors the section's
    // 2949120, both counted in usedSectors.
    EXPECT_EQ(result.out,
              "container: iso\n"
              "volume: CONTRACT                        \n"
              "joliet: 0\n"
              "primary: 16\n"
              "supplementary: 0\n"
              "bootrecord: 17\n"
              "terminator: 18\n"
              "usedSectors: " +
                  std::to_string(18 + 2 + 1 + 720 + 1440) +
                  "\n"
                  "boot: catalog=20 image=30 size=1474560\n"
                  "section: image=800 size=2949120\n"
                  // The builder's validation entry has no checksum, which readers let pass.
                  "entry: platform=x86 emulation=floppy1.44 image=30 sectors=0\n"
                  "entry: platform=x86 emulation=floppy2.88 image=800 sectors=0\n"
                  "systemarea: none\n"
                  "rockridge: 0\n");
}

TEST(CliList, PrintsEntriesWithEscapedNames) {
    // A date of its own shows the format: year 126 counts from 1900 and prints as 2026-12-13
    // 09:05.
    DirRecord folder = DirectoryRecord("SUB", 30);
    folder.date = {126, 12, 13, 9, 5, 0};
    const TempDir dir;
    // The odd name holds a control byte, a slash, a backslash and DEL; each prints as \xHH so a
    // slash in a name cannot pass for a path separator. The ";1" of A.TXT;1 is dropped in the
    // listing.
    ImageBuilder image = PlainImage({FileRecord("A.TXT;1", 31, 6), folder,
                                     FileRecord(std::string("odd\x01/\\\x7F"
                                                            "name"),
                                                32, 0)});
    image.Directory(
        30, {SelfRecord(30), ParentRecord(kRootSector), FileRecord("INNER.DAT;1", 33, 2049)});
    const std::string path = dir.Write("list.iso", image.Image());

    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // Root, recursion, a folder given with a leading slash, then without it and with a trailing
    // slash, and a single file.
    const Case cases[] = {
        {{"ls", path},
         "- 6 2003-05-07 14:03 /A.TXT\n"
         "d 2048 2026-12-13 09:05 /SUB\n"
         "- 0 2003-05-07 14:03 /odd\\x01\\x2F\\x5C\\x7Fname\n"},
        {{"ls", "-R", path},
         "- 6 2003-05-07 14:03 /A.TXT\n"
         "d 2048 2026-12-13 09:05 /SUB\n"
         "- 2049 2003-05-07 14:03 /SUB/INNER.DAT\n"
         "- 0 2003-05-07 14:03 /odd\\x01\\x2F\\x5C\\x7Fname\n"},
        {{"ls", path, "/SUB"}, "- 2049 2003-05-07 14:03 /SUB/INNER.DAT\n"},
        {{"ls", "-R", path, "SUB/"}, "- 2049 2003-05-07 14:03 /SUB/INNER.DAT\n"},
        {{"ls", path, "/SUB/INNER.DAT"}, "- 2049 2003-05-07 14:03 /SUB/INNER.DAT\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

TEST(CliErrors, ExitWithTheResultCodeAndItsMessage) {
    const TempDir dir;
    const std::string image =
        dir.Write("list.iso", PlainImage({FileRecord("A.TXT;1", 31, 6)}).Image());
    // 100000 bytes of one repeated value, which hold no volume descriptors.
    const std::string garbage = dir.Write("garbage.iso", Bytes(100000, 0x41));
    const std::string pipe = dir.File("pipe.iso");
    // A named pipe on which opening for reading would block until some writer came.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::string notImage = "Can't find the file or file isn't CD image file!\n";
    // Names match case-sensitively and a file has no children: each such path is status 1; files
    // that are no image are status 2.
    const Case cases[] = {
        {{"ls", image, "/missing"}, 1, "ISO action is Failed\n/missing is not in the image\n"},
        {{"ls", image, "/A.TXT/below"},
         1,
         "ISO action is Failed\n/A.TXT/below is not in the image\n"},
        {{"ls", image, "/a.txt"}, 1, "ISO action is Failed\n/a.txt is not in the image\n"},
        {{"info", dir.File("none.iso")},
         2,
         notImage + "Can't open " + dir.File("none.iso") + ": No such file or directory\n"},
        {{"ls", garbage}, 2, notImage},
        // A named pipe would wait for a writer forever; a folder is no image either.
        {{"ls", pipe}, 2, notImage + "Can't open " + pipe + ": it is a named pipe\n"},
        {{"info", dir.Path()}, 2, notImage + "Can't open " + dir.Path() + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        // Failures write nothing to stdout.
        EXPECT_EQ(result.out, "");
    }
    for (const std::vector<std::string>& usage :
         {std::vector<std::string>{}, {"info"}, {"ls"}, {"ls", "a", "b", "c"}, {"frobnicate"}}) {
        EXPECT_EQ(RunCli(usage).status, 64);
    }
}

TEST(CliErrors, DamagedEntriesAreReportedButTheImageOpens) {
    const TempDir dir;
    const std::string image = dir.Write(
        "damaged.iso",
        PlainImage({FileRecord("GOOD", 31, 6), DirectoryRecord("LOOP", kRootSector)}).Image());
    // LOOP points back at the root, so following it would never end; ls leaves it out, still exits
    // 0 and names it on stderr.
    const CliResult result = RunCli({"ls", image});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "- 6 2003-05-07 14:03 /GOOD\n");
    EXPECT_NE(result.err.find("left out /LOOP"), std::string::npos) << result.err;
}

// 150 damaged entries and 200 records whose byte orders disagree: a hundred lines of damage,
// one line for the disagreeing records, then the count of damage not listed.
TEST(CliErrors, ByteOrderMismatchesAreOneLineAndDamageBeyondTheListIsCounted) {
    std::vector<DirRecord> entries;
    // Each looping directory is one damage line; 150 exceed the 100 listed, leaving 50 to be
    // counted.
    for (int i = 0; i < 150; ++i) {
        entries.push_back(DirectoryRecord("L" + std::to_string(i), kRootSector));
    }
    for (int i = 0; i < 200; ++i) {
        DirRecord file = FileRecord("F" + std::to_string(i), 0, 0);
        // The big-endian length 9 differs from the little-endian 0.
        file.dataLengthBigEndian = 9;
        entries.push_back(file);
    }
    ImageBuilder image(40);
    // The root is given 10 × 2048 bytes to hold all 352 records.
    image.Primary(16, "TEST", SelfRecord(kRootSector, 10 * 2048));
    image.Terminator(17);
    entries.insert(entries.begin(),
                   {SelfRecord(kRootSector, 10 * 2048), ParentRecord(kRootSector, 10 * 2048)});
    image.Directory(kRootSector, entries);
    const TempDir dir;
    const CliResult result = RunCli({"info", dir.Write("mixed.iso", image.Image())});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines;
    std::istringstream err(result.err);
    for (std::string line; std::getline(err, line);) {
        lines.push_back(line);
    }
    // 100 damage lines, one line for all mismatched records and the count of the rest make 102.
    ASSERT_EQ(lines.size(), 102U) << result.err;
    // rfind with position 0 only looks for a match at the start, so a result of 0 means the line
    // starts with that prefix.
    EXPECT_EQ(lines[0].rfind("neritiso-cli: left out /L0: ", 0), 0U) << lines[0];
    EXPECT_EQ(lines[99].rfind("neritiso-cli: left out /L99: ", 0), 0U) << lines[99];
    EXPECT_EQ(lines[100],
              "neritiso-cli: 200 directory records give their data length differently in little- "
              "and big-endian order, the first that of /F0; the little-endian values are used");
    EXPECT_EQ(lines[101], "neritiso-cli: 50 more damaged entries");
}

TEST(CliBootSave, WritesTheBootImageOrSaysWhyNot) {
    // 600 sectors from sector 30 hold the 1228800-byte boot image.
    ImageBuilder image(30 + 600);
    image.Primary(16, "BOOT", SelfRecord(19));
    image.BootRecord(17, 20);
    image.Terminator(18);
    image.Directory(19, {SelfRecord(19), ParentRecord(19)});
    image.BootCatalog(20, 0x88, 1, 30);
    const Bytes floppy(1228800, 0x5A);
    image.Put(30 * 2048, floppy);
    const TempDir dir;
    const std::string bootable = dir.Write("boot.iso", image.Image());
    const CliResult saved = RunCli({"boot-save", bootable, dir.File("boot.img")});
    EXPECT_EQ(saved.status, 0) << saved.err;
    std::ifstream written(dir.File("boot.img"), std::ios::binary);
    // The saved file must be exactly those 1228800 bytes.
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(written), {}), floppy);

    const CliResult none =
        RunCli({"boot-save", dir.Write("plain.iso", PlainImage({}).Image()), dir.File("none.img")});
    // An image with no boot record exits 17.
    EXPECT_EQ(none.status, 17);
    EXPECT_EQ(none.err, "Not found bootable volume!\n");
    // A missing output path is a usage error.
    EXPECT_EQ(RunCli({"boot-save", bootable}).status, 64);
}

TEST(CliSize, CountsWhatANewImageOfThePathsNeeds) {
    const TempDir dir;
    std::filesystem::create_directories(dir.File("folder/empty"));
    std::ofstream(dir.File("folder/five.bin")) << std::string(5000, 'x');
    // A new image counts 21; the folder 7 (two per folder, three for the file).
    const CliResult sized = RunCli({"size", dir.File("folder")});
    EXPECT_EQ(sized.status, 0) << sized.err;
    EXPECT_EQ(sized.out, "usedSectors: 28\n");
    const CliResult missing = RunCli({"size", dir.File("missing")});
    // A path that cannot be read exits 13, naming it on stderr.
    EXPECT_EQ(missing.status, 13);
    EXPECT_EQ(missing.err, "Can't load the specified file\nleft out " + dir.File("missing") +
                               ": No such file or directory\n");
}

// Images from other projects' test data, damaged ones among them: each opens or fails with a
// result code, never with a crash.
TEST(CliPeerData, OpensOrFailsCleanly) {
    // The README in the folder is skipped; every other entry is counted as an image.
    const std::filesystem::path folder = NERIT_PEER_DATA;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::size_t images = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".md") {
            continue;
        }
        ++images;
        SCOPED_TRACE(entry.path().filename().string());
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"info", entry.path()}, {"ls", "-R", entry.path()}}) {
            const CliResult result = RunCli(arguments);
            // Result codes run from 0 to 31, which excludes both the usage status 64 and the
            // statuses of a process killed by a signal.
            EXPECT_GE(result.status, 0);
            EXPECT_LE(result.status, 31);
            // Success goes with an empty stderr or one starting with the program's own warning
            // prefix; a failure must print its message instead.
            EXPECT_EQ(result.status == 0,
                      result.err.find("neritiso-cli: ") == 0 || result.err.empty());
        }
    }
    // The count must match the images the README lists, so an image missing from the folder fails
    // the test.
    EXPECT_EQ(images, 14U) << "the images tests/data/peer/README.md lists";
}

}  // namespace
}  // namespace nerit::test
