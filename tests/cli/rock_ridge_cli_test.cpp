// Rock Ridge and multi-extent files as neritiso-cli reads them, against what xorriso, 7-Zip,
// bsdtar and isoinfo say of the same images: names, kinds, sizes, modes, owners and link
// targets of `ls -l`, and the bytes, links, modes and times extraction gives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/cli/cli_runner.h"
#include "tests/cli/rock_ridge_tree.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

// kPeer is the folder of sample images named by the build macro.
const std::string kPeer = NERIT_PEER_DATA;

// 2001-02-03 04:05:06 UTC.
constexpr std::int64_t kOddFileTime = 981173106;

// "MODE UID GID SIZE 'PATH'[ -> 'TARGET']" of each entry xorriso's lsdl lists, the root aside.
std::set<std::string> XorrisoLines(const std::string& image) {
    // Each lsdl line gives mode, link count, uid, gid, size and date before the quoted path; only
    // the first five fields are read, so the date falls away and the link count is skipped.
    std::istringstream listing(
        CommandOutput("xorriso -indev " + ShellQuote(image) + " -find / -exec lsdl 2>/dev/null"));
    std::set<std::string> lines;
    for (std::string line; std::getline(listing, line);) {
        // The first " '" marks the start of the quoted path; everything from there on, with any "
        // -> 'target'", is kept as it stands.
        const std::size_t path = line.find(" '");
        // rr_moved held only what Rock Ridge shows elsewhere; we leave it out.
        if (path == std::string::npos || line.substr(path) == " '/'" ||
            line.find("'/rr_moved'") != std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(0, path));
        std::string mode, links, uid, gid, size;
        fields >> mode >> links >> uid >> gid >> size;
        if (mode[0] == 'd') {
            size = "DIR";  // xorriso lists folders with no size
        }
        if (mode[0] == 'e') {
            mode[0] = '-';  // xorriso's mark of the El Torito catalog, a file to every other reader
        }
        // The line is rebuilt without link count and date, in the same form OurLines gives, so the
        // two sets compare directly.
        lines.insert(mode + " " + uid + " " + gid + " " + size + line.substr(path));
    }
    return lines;
}

// xorriso's lsdl lines with their dates but not their link counts, which a save writes anew
// (a file once, a folder for itself, its parent's record and each subfolder's).
std::set<std::string> XorrisoDatedLines(const std::string& image) {
    // Unlike XorrisoLines, this keeps the root and the date: everything after the link-count
    // field, leading space included, is glued to the mode.
    std::istringstream listing(
        CommandOutput("xorriso -indev " + ShellQuote(image) + " -find / -exec lsdl 2>/dev/null"));
    std::set<std::string> lines;
    for (std::string line; std::getline(listing, line);) {
        std::istringstream fields(line);
        std::string mode, links, rest;
        fields >> mode >> links;
        std::getline(fields, rest);
        // Only the entry whose path is exactly '/rr_moved' is dropped, not what lies below it.
        if (line.find(" '") != std::string::npos && line.find("'/rr_moved'") == std::string::npos) {
            lines.insert(mode + rest);
        }
    }
    return lines;
}

// The same from `ls -l -R`: "MODE UID GID SIZE DATE TIME PATH[ -> TARGET]".
std::set<std::string> OurLines(const std::string& image) {
    // Each ls line is read as mode, uid, gid, size, day and time, then the path; day and time are
    // dropped so the set matches XorrisoLines.
    const CliResult listed = RunCli({"ls", "-R", "-l", image});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::istringstream listing(listed.out);
    std::set<std::string> lines;
    for (std::string line; std::getline(listing, line);) {
        std::istringstream fields(line);
        std::string mode, uid, gid, size, day, time, rest;
        fields >> mode >> uid >> gid >> size >> day >> time;
        // Folder sizes are replaced by DIR here just as in XorrisoLines, so they never take part
        // in the comparison.
        if (mode[0] == 'd') {
            size = "DIR";
        }
        // std::ws skips the spaces after the time, so rest begins at the path.
        std::getline(fields >> std::ws, rest);
        const std::size_t arrow = rest.find(" -> ");
        // With no arrow, substr(0, npos) takes the whole rest. Example: rest "/abs ->
        // /usr/share/doc" gives arrow 4 and the tail "'/abs' -> '/usr/share/doc'".
        std::string text =
            mode + " " + uid + " " + gid + " " + size + " '" + rest.substr(0, arrow) + "'";
        if (arrow != std::string::npos) {
            text += " -> '" + rest.substr(arrow + 4) + "'";
        }
        lines.insert(text);
    }
    return lines;
}

struct MakerCase {
    const char* name;
    // Each template holds SRC and IMG once; only the first of each is replaced.
    const char* command;  // SRC and IMG are replaced
};

class RockRidgeMakers : public ::testing::TestWithParam<MakerCase> {};

TEST_P(RockRidgeMakers, LongListingEqualsXorriso) {
    // The tool checked is the first word of the command.
    std::string command = GetParam().command;
    ASSERT_TRUE(ToolsInstalled({command.substr(0, command.find(' ')), "xorriso", "mkfifo"}));
    const TempDir dir;
    const std::string src = MakeRockRidgeTree(dir);
    const std::string image = dir.File("rr.iso");
    command.replace(command.find("SRC"), 3, ShellQuote(src));
    command.replace(command.find("IMG"), 3, ShellQuote(image));
    // The maker's output is discarded; only its exit status counts.
    ASSERT_TRUE(RunCommand(command + " >/dev/null 2>&1"));

    const CliResult info = RunCli({"info", image});
    // The leading newline makes the match a whole line of info's output that is not its first.
    EXPECT_NE(info.out.find("\nrockridge: 1\n"), std::string::npos) << info.out;
    const std::set<std::string> ours = OurLines(image);
    EXPECT_EQ(ours, XorrisoLines(image));
    // At least one entry must be a symbolic link with the absolute target /usr/share/doc.
    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [](const std::string& line) {
        return line[0] == 'l' && line.find("'/abs' -> '/usr/share/doc'") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [](const std::string& line) {
        return line.find("'/a/b/c/d/e/f/g/h/i/j/deep'") != std::string::npos;
    })) << "the relocated folder shows at its place";
    // What genisoimage relocated is listed at its place only, and the folder that held it not.
    EXPECT_FALSE(std::any_of(ours.begin(), ours.end(), [](const std::string& line) {
        return line.find("rr_moved") != std::string::npos;
    }));

    // Saved as a new image and in place, every entry keeps its name, kind, size, mode, owner,
    // times and link target, as xorriso reads them.
    const std::set<std::string> source = XorrisoDatedLines(image);
    const std::string copy = dir.File("copy.iso");
    const std::string saved = dir.File("saved.iso");
    // The in-place save works on a copy, so the --saveas edit still reads the untouched image.
    ASSERT_TRUE(RunCommand("cp " + ShellQuote(image) + " " + ShellQuote(copy)));
    for (const std::vector<std::string>& edit :
         {std::vector<std::string>{"edit", image, "--rm", "/rel", "--saveas", saved},
          std::vector<std::string>{"edit", copy, "--rm", "/rel", "--save"}}) {
        // The trace names the save kind, "--saveas" or "--save".
        SCOPED_TRACE(edit.back());
        const CliResult edited = RunCli(edit);
        ASSERT_EQ(edited.status, 0) << edited.err;
        std::set<std::string> expected = source;
        // /rel is a link, so its line is the one carrying "'/rel' -> ".
        std::erase_if(expected, [](const std::string& line) {
            return line.find("'/rel' -> ") != std::string::npos;
        });
        const std::string result = edit.back() == "--save" ? copy : saved;
        EXPECT_EQ(XorrisoDatedLines(result), expected);
        // The plain hierarchy goes no deeper than the eight levels ISO 9660 allows: the folders
        // below are in RR_MOVED, which Rock Ridge readers look past (above).
        std::istringstream plain(CommandOutput("isoinfo -l -i " + ShellQuote(result)));
        bool relocated = false;
        for (std::string line; std::getline(plain, line);) {
            if (line.starts_with("Directory listing of /")) {
                EXPECT_LE(std::count(line.begin(), line.end(), '/'), 8) << line;
                relocated = relocated || line.starts_with("Directory listing of /RR_MOVED/");
            }
        }
        // At least one folder must be listed under RR_MOVED, which shows that deep folders were
        // moved there.
        EXPECT_TRUE(relocated);
    }
}

// Each maker's name becomes its test's name.
INSTANTIATE_TEST_SUITE_P(
    Tools, RockRidgeMakers,
    ::testing::Values(MakerCase{"genisoimageR", "genisoimage -quiet -R -J -o IMG SRC"},
                      MakerCase{"genisoimageLowerR", "genisoimage -quiet -r -o IMG SRC"},
                      MakerCase{"xorriso",
                                "xorriso -outdev IMG -rockridge on -joliet on -map SRC /"},
                      MakerCase{"grubMkrescue", "grub-mkrescue -o IMG SRC"}),
    [](const auto& param) { return std::string(param.param.name); });

// genisoimage -R without -J, so isoinfo's names come from Rock Ridge alone.
TEST(RockRidgeListing, IsoinfoNamesEqualOurs) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage", "isoinfo", "mkfifo"}));
    const TempDir dir;
    const std::string image = dir.File("rr.iso");
    ASSERT_TRUE(RunCommand("genisoimage -quiet -R -o " + ShellQuote(image) + " " +
                           ShellQuote(MakeRockRidgeTree(dir)) + " 2>/dev/null"));
    // isoinfo -R -l: "Directory listing of /PATH/" heads, then "MODE ... SIZE DATE [ LBA] NAME".
    std::istringstream listing(CommandOutput("isoinfo -R -l -i " + ShellQuote(image)));
    std::set<std::string> theirs;
    std::string folder;
    for (std::string line; std::getline(listing, line);) {
        // This is a prefix test; the head's first 21 characters are "Directory listing of ", and
        // what remains ends in '/', so folder plus name is a full path.
        if (line.rfind("Directory listing of ", 0) == 0) {
            folder = line.substr(21);
            continue;
        }
        const std::size_t close = line.find("] ");
        // Blank lines and any line with no "] " after the bracket are skipped.
        if (line.size() < 10 || close == std::string::npos) {
            continue;
        }
        // The name begins after "] ": leading spaces are cut, then any " -> target", then trailing
        // spaces.
        std::string name = line.substr(close + 2);
        name = name.substr(name.find_first_not_of(' '));
        name = name.substr(0, name.find(" -> "));
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        // isoinfo walks rr_moved as it lies, not through the child links.
        if (name != "." && name != ".." && folder.find("rr_moved") == std::string::npos &&
            name != "rr_moved") {
            theirs.insert(folder + name);
        }
    }
    std::set<std::string> ours;
    std::istringstream ls(RunCli({"ls", "-R", "-l", image}).out);
    for (std::string line; std::getline(ls, line);) {
        // The path starts at the first " /". With no arrow, find returns npos and the huge length
        // makes substr take the rest of the line.
        const std::size_t path = line.find(" /");
        const std::string full = line.substr(path + 1, line.find(" -> ") - path - 1);
        // Paths below /a/b/c/d/e/f/g/h/ are left out of our set because isoinfo shows them only
        // under rr_moved, which its set skips.
        if (full.rfind("/a/b/c/d/e/f/g/h/", 0) != 0) {
            ours.insert(full);  // isoinfo lists the deep folders under rr_moved
        }
    }
    EXPECT_EQ(ours, theirs);
}

TEST(RockRidgeListing, LibcdioImageShowsItsLink) {
    const CliResult listed = RunCli({"ls", "-l", kPeer + "/copying-rr.iso"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Some line after the first must begin with 'l', a link.
    EXPECT_NE(listed.out.find("\nl"), std::string::npos) << listed.out;
    EXPECT_NE(RunCli({"info", kPeer + "/copying-rr.iso"}).out.find("rockridge: 1\n"),
              std::string::npos);
    std::istringstream lines(listed.out);
    bool link = false;
    for (std::string line; std::getline(lines, line);) {
        // For each link, the path and target are cut from our line and xorriso's lsdl of that path
        // must end with the same target in quotes.
        if (line[0] == 'l') {
            link = true;
            EXPECT_NE(line.find(" -> "), std::string::npos) << line;
            const std::string path =
                line.substr(line.find(" /") + 1, line.find(" -> ") - line.find(" /") - 1);
            const std::string theirs =
                CommandOutput("xorriso -indev " + ShellQuote(kPeer + "/copying-rr.iso") +
                              " -lsdl " + ShellQuote(path) + " 2>/dev/null");
            EXPECT_NE(theirs.find("-> '" + line.substr(line.find(" -> ") + 4) + "'"),
                      std::string::npos)
                << theirs;
        }
    }
    EXPECT_TRUE(link) << listed.out;
}

class MultiExtentImages : public ::testing::TestWithParam<const char*> {};

TEST_P(MultiExtentImages, ListOneFileWhoseBytesPeersAgreeOn) {
    ASSERT_TRUE(ToolsInstalled({"7z", "bsdtar"}));
    const std::string image = kPeer + "/" + GetParam();
    const CliResult listed = RunCli({"ls", "-R", image});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::vector<std::string> files;
    for (std::string line; std::getline(lines, line);) {
        // Only lines starting with '-' are files; the image must hold exactly one, listed as 54305
        // bytes.
        if (line[0] == '-') {
            files.push_back(line);
        }
    }
    ASSERT_EQ(files.size(), 1U) << listed.out;
    EXPECT_EQ(files[0].rfind("- 54305 ", 0), 0U) << files[0];
    const std::string path = files[0].substr(files[0].find(" /") + 1);

    const TempDir dir;
    // One folder each for our extraction, 7-Zip's and bsdtar's; the file must come out byte for
    // byte the same under the same path in all three.
    ASSERT_TRUE(RunCommand("mkdir -p " + ShellQuote(dir.File("ours")) + " " +
                           ShellQuote(dir.File("7z")) + " " + ShellQuote(dir.File("tar"))));
    ASSERT_EQ(RunCli({"extract", image, dir.File("ours")}).status, 0);
    ASSERT_TRUE(RunCommand("7z x -y -o" + ShellQuote(dir.File("7z")) + " " + ShellQuote(image) +
                           " >/dev/null"));
    ASSERT_TRUE(
        RunCommand("bsdtar -xf " + ShellQuote(image) + " -C " + ShellQuote(dir.File("tar"))));
    const auto ours = ReadAll(dir.File("ours") + path);
    EXPECT_EQ(ours.size(), 54305U);
    EXPECT_EQ(ours, ReadAll(dir.File("7z") + path));
    EXPECT_EQ(ours, ReadAll(dir.File("tar") + path));
}

INSTANTIATE_TEST_SUITE_P(Peer, MultiExtentImages,
                         ::testing::Values("multi_extent_8k.iso", "multi_extent_8k_joliet.iso"));

// Little-endian 32-bit read. The top byte is widened to uint32 before its 24-bit shift so it
// cannot land in an int's sign bit. Example: bytes 01 02 00 00 give 0x0201, 513.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8U | bytes[at + 2] << 16U |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24U;
}

// multi_extent_8k.iso with its file's first two pieces swapped on disc and in their records, so
// that its extents are out of order.
std::string ImageWithPiecesApart(const TempDir& dir) {
    std::vector<std::uint8_t> image = ReadAll(kPeer + "/multi_extent_8k.iso");
    constexpr std::size_t kSector = 2048;
    // Sector 16 holds the primary volume descriptor; its root directory record sits at byte 156,
    // and the record's location field at +2 (little-endian) gives the root's sector.
    const std::size_t root = Le32(image, 16 * kSector + 156 + 2) * kSector;
    std::vector<std::size_t> records;  // of the file's pieces but the last
    // Records are walked in the root's first sector only: each record's first byte is its length,
    // and a zero byte ends the walk.
    for (std::size_t at = root; image[at] != 0; at += image[at]) {
        // Byte 25 is the record's flags; 0x80 marks a piece that has more to come, set on every
        // piece but the last.
        if ((image[at + 25] & 0x80U) != 0) {
            records.push_back(at);
        }
    }
    EXPECT_GE(records.size(), 2U);
    const std::uint32_t first = Le32(image, records[0] + 2);
    const std::uint32_t second = Le32(image, records[1] + 2);
    // The record's data length at +10 must be 8192, four sectors, so the second piece must start
    // four sectors after the first.
    EXPECT_EQ(Le32(image, records[0] + 10), 8192U);
    EXPECT_EQ(second, first + 4);
    // Swaps sectors [first, second) with the four sectors starting at second, so the two pieces'
    // data trade places on disc.
    std::swap_ranges(image.begin() + first * kSector, image.begin() + second * kSector,
                     image.begin() + second * kSector);
    // The extent fields, both byte orders.
    std::swap_ranges(image.begin() + static_cast<std::ptrdiff_t>(records[0] + 2),
                     image.begin() + static_cast<std::ptrdiff_t>(records[0] + 10),
                     image.begin() + static_cast<std::ptrdiff_t>(records[1] + 2));
    const std::string path = dir.File("apart.iso");
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return path;
}

TEST(MultiExtentSaves, PiecesApartAreSavedWholeAsPeersRead) {
    ASSERT_TRUE(ToolsInstalled({"7z", "bsdtar", "xorriso"}));
    const TempDir dir;
    const std::string source = ImageWithPiecesApart(dir);
    const std::string file = "multi_extent_file";
    // The expected bytes come from 7-Zip's extraction of the untouched sample, not of the altered
    // image.
    ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(dir.File("original")) + " && 7z x -y -o" +
                           ShellQuote(dir.File("original")) + " " +
                           ShellQuote(kPeer + "/multi_extent_8k.iso") + " >/dev/null"));
    const std::vector<std::uint8_t> original = ReadAll(dir.File("original/") + file);
    ASSERT_EQ(original.size(), 54305U);
    // Adding note.txt gives each edit something to save.
    ASSERT_TRUE(RunCommand("printf note > " + ShellQuote(dir.File("note.txt"))));
    const std::string copy = dir.File("copy.iso");
    ASSERT_TRUE(RunCommand("cp " + ShellQuote(source) + " " + ShellQuote(copy)));
    const std::string saved = dir.File("saved.iso");
    for (const std::vector<std::string>& edit :
         {std::vector<std::string>{"edit", source, "--add", "/=" + dir.File("note.txt"), "--saveas",
                                   saved},
          std::vector<std::string>{"edit", copy, "--add", "/=" + dir.File("note.txt"), "--save"}}) {
        SCOPED_TRACE(edit.back());
        const CliResult edited = RunCli(edit);
        ASSERT_EQ(edited.status, 0) << edited.err;
        const bool inPlace = edit.back() == "--save";
        const std::string result = inPlace ? copy : saved;
        // Each save kind gets its own output folder, "out-saveas" or "out-save".
        const std::string out = dir.File("out-" + edit.back().substr(2));
        // xorriso extracts only with -osirrox on; both extractions must succeed before their bytes
        // are compared.
        ASSERT_TRUE(RunCommand("mkdir -p " + ShellQuote(out + "/7z") + " && 7z x -y -o" +
                               ShellQuote(out + "/7z") + " " + ShellQuote(result) +
                               " >/dev/null && xorriso -osirrox on -indev " + ShellQuote(result) +
                               " -extract /" + file + " " + ShellQuote(out + "/xorriso") +
                               " >/dev/null 2>&1"));
        EXPECT_EQ(ReadAll(out + "/7z/" + file), original);
        EXPECT_EQ(ReadAll(out + "/xorriso"), original);
        // Saved in place the pieces stay where they were, out of order, which libarchive (it
        // reads only forwards) refuses in the source as well; a new image has them in order.
        if (!inPlace) {
            ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(out + "/tar") + " && bsdtar -xf " +
                                   ShellQuote(result) + " -C " + ShellQuote(out + "/tar")));
            EXPECT_EQ(ReadAll(out + "/tar/" + file), original);
        }
    }
}

TEST(RockRidgeExtraction, LinksModesAndTimesComeOut) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage", "mkfifo"}));
    const TempDir dir;
    const std::string image = GenisoimageOfRockRidgeTree(dir);
    const std::string out = dir.File("out");
    ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(out)));
    const CliResult extracted = RunCli({"extract", image, out});
    ASSERT_EQ(extracted.status, 0) << extracted.err;

    // readlink writes no terminator; the zeroed buffer and the size less one keep one. 14 is the
    // length of "/usr/share/doc".
    char target[256] = {};
    ASSERT_EQ(::readlink((out + "/abs").c_str(), target, sizeof target - 1), 14);
    EXPECT_STREQ(target, "/usr/share/doc");
    // lstat looks at /rel itself, so the test sees the link rather than what it points to.
    struct stat status {};
    ASSERT_EQ(::lstat((out + "/rel").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat((out + "/odd").c_str(), &status), 0);
    // Masking with 07777 keeps the set-ID bits, so a set-user-ID bit coming through would fail
    // this.
    EXPECT_EQ(status.st_mode & 07777, 0751U) << "without set-user-ID";
    EXPECT_EQ(status.st_mtim.tv_sec, kOddFileTime);
    ASSERT_EQ(::stat((out + "/Private").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750U);
    EXPECT_EQ(FileText(out + "/a/b/c/d/e/f/g/h/i/j/deep"), "deep\n");
}

TEST(RockRidgeExtraction, ExistingLinkIsNotWrittenThrough) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage", "mkfifo"}));
    const TempDir dir;
    const std::string image = GenisoimageOfRockRidgeTree(dir);
    const std::string out = dir.File("out");
    // out/odd and out/abs start as links to victim; an extraction that followed them would
    // overwrite victim's "keep".
    const std::string victim = dir.File("victim");
    ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(out) + " && echo keep > " + ShellQuote(victim) +
                           " && ln -s " + ShellQuote(victim) + " " + ShellQuote(out + "/odd") +
                           " && ln -s " + ShellQuote(victim) + " " + ShellQuote(out + "/abs")));
    // Without --overwrite first, then with it; victim must still read "keep\n" after each run.
    for (const bool overwrite : {false, true}) {
        std::vector<std::string> arguments = {"extract", image, out};
        if (overwrite) {
            arguments.push_back("--overwrite");
        }
        const CliResult extracted = RunCli(arguments);
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(FileText(victim), "keep\n");
    }
    char target[256] = {};
    // After the --overwrite run, /abs must be the image's own link, pointing at /usr/share/doc.
    ASSERT_GT(::readlink((out + "/abs").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/usr/share/doc") << "replaced with --overwrite";
}

}  // namespace
}  // namespace nerit::test
