// Images written by neritiso-cli in front of two readers that run as they do on real machines,
// under QEMU: the Linux kernel's ISO 9660 driver mounts a new image (through its Joliet names
// and through its 8.3 names), and SeaBIOS boots the floppy images loaded into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/cli/rock_ridge_tree.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

const std::string kTools = NERIT_QEMU_TOOLS;

// Run inside the folder that becomes the tree: a folder of 320 entries (several directory
// sectors), a chain of 12 folders, long and non-ASCII names, 8.3 collisions, names that meet
// once written (letter case, 150 characters, characters Joliet forbids), empty files and
// folders, and sizes around the sector and copy-buffer edges, with known times and modes.
constexpr const char* kMakeTree = R"sh(set -e
mkdir -p wide collide emptydir "Dossier accentué" deep/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11
for i in $(seq 1 320); do head -c $((i * 13)) /dev/urandom > wide/wide_entry_$(printf %03d $i).bin; done
for i in $(seq 1 30); do printf "collide $i" > "collide/Long file name $i.txt"; done
: > empty.txt
head -c 2048 /dev/urandom > exactly2048.bin
head -c 2049 /dev/urandom > over2048.bin
head -c 131073 /dev/urandom > over128k.bin
head -c 1000000 /dev/urandom > "Dossier accentué/élève ünïcödé.dat"
printf x > 'ελληνικά αρχεία.txt'
printf yy > '日本語のファイル名.txt'
printf long > "$(printf 'n%.0s' $(seq 1 96)).txt"
printf bottom > deep/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11/bottom.txt
mkdir meet
printf a > meet/README; printf bb > meet/readme; printf ccc > meet/ReadMe.txt; printf dddd > meet/README.TXT
for s in 1 2 3; do printf "$s$s$s$s$s" > "meet/$(printf 'x%.0s' $(seq 1 145))$s.txt"; done
printf e > 'meet/a:b'; printf ff > 'meet/a_b'; printf ggg > 'meet/what?.txt'
printf hhhh > 'meet/star*'; printf iiiii > 'meet/semi;colon'; printf jjjjjj > 'meet/back\slash'
touch -d '2003-05-07 14:03:09' exactly2048.bin
touch -d '1999-12-31 23:59:30' empty.txt
touch -d '2021-02-28 08:15:00' "Dossier accentué/élève ünïcödé.dat"
chmod 0750 over2048.bin; chmod 0600 empty.txt; chmod 0711 emptydir
)sh";

struct Entry {
    char type = '?';  // F, D or L
    std::string size;
    std::string mtime;
    std::string md5;  // "-" for a folder
    std::string mode;
};
// Path -> entry; run-guest.sh's listing names the root "." and the rest without "./".
using Tree = std::map<std::string, Entry>;

// "path TAB type TAB size TAB mode TAB uid TAB gid TAB mtime TAB nlink TAB md5 TAB ..."
Tree ParseGuestListing(const std::string& text) {
    Tree tree;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        if (fields.size() >= 9 && fields[0] != ".") {
            tree[fields[0]] = {fields[1][0], fields[2], fields[6], fields[8], fields[3]};
        }
    }
    return tree;
}

// The same form for a folder on disk.
Tree DiskTree(const std::string& root) {
    return ParseGuestListing(CommandOutput(
        "cd " + ShellQuote(root) +
        R"( && find . -mindepth 1 -printf '%P\t%y\t%s\t%m\t-\t-\t%Ts\t-\t' -exec sh -c )"
        R"('if [ -f "$1" ]; then md5sum < "$1" | cut -c1-32; else echo -; fi' sh {} \;)"
        R"( | sed 's/\tf\t/\tF\t/; s/\td\t/\tD\t/')"));
}

// What the kernel shows of an entry whatever names it goes by: its depth, kind, size and,
// for a file, its md5 and time.
std::multiset<std::tuple<std::size_t, char, std::string, std::string, std::string>> Contents(
    const Tree& tree) {
    std::multiset<std::tuple<std::size_t, char, std::string, std::string, std::string>> contents;
    for (const auto& [path, entry] : tree) {
        const auto depth = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
        contents.emplace(depth, entry.type, entry.type == 'F' ? entry.size : "", entry.md5,
                         entry.type == 'F' ? entry.mtime : "");
    }
    return contents;
}

// The bytes and times of the files that hold any, wherever they are.
std::multiset<std::tuple<std::string, std::string, std::string>> FileContents(const Tree& tree) {
    std::multiset<std::tuple<std::string, std::string, std::string>> contents;
    for (const auto& [path, entry] : tree) {
        if (entry.type == 'F' && entry.size != "0") {
            contents.emplace(entry.size, entry.md5, entry.mtime);
        }
    }
    return contents;
}

TEST(QemuSave, KernelMountsTheImageWithRockRidgeJolietAndPrimaryNames) {
    // The guest's busybox is the host's; its kernel is the host's own when there is one, else
    // the one run-guest.sh downloads into its cache (scripts/setup.sh --tests fills it).
    ASSERT_TRUE(ToolsInstalled({"qemu-system-x86_64", "busybox", "cpio", "gcc"}));
    setenv("TZ", "UTC", 1);
    const TempDir dir;
    const std::string input = dir.File("input");
    const std::string tree = input + "/saved tree";
    ASSERT_TRUE(RunCommand("mkdir -p " + ShellQuote(tree) + " && cd " + ShellQuote(tree) +
                           " && sh -c " + ShellQuote(kMakeTree)));
    const std::string image = dir.File("new.iso");
    const CliResult saved = RunCli({"new", "--add", "/=" + tree, "--saveas", image});
    ASSERT_EQ(saved.status, 0) << saved.err;

    const std::string out = dir.File("guest");
    int status = -1;
    const std::string trouble = CommandOutput(
        "MOUNT_OPTS='ro,norock ro,norock,nojoliet ro' " + ShellQuote(kTools + "/run-guest.sh") +
            " " + ShellQuote(image) + " " + ShellQuote(out) + " 2>&1 >/dev/null",
        &status);
    ASSERT_EQ(status, 0) << trouble
                         << CommandOutput("cat " + ShellQuote(out + "/status.txt") + " 2>&1");
    const std::string mounts = CommandOutput("grep '^MOUNT' " + ShellQuote(out + "/status.txt"));
    EXPECT_EQ(mounts,
              "MOUNT 1 rc=0 opts=ro,norock\nMOUNT 2 rc=0 opts=ro,norock,nojoliet\n"
              "MOUNT 3 rc=0 opts=ro\n");

    const Tree expected = DiskTree(input);
    ASSERT_GT(expected.size(), 370U);
    // Joliet names: every path, kind, size, md5 and time as on disk, but for the names that
    // meet once written, which are all there under names of their own.
    const Tree joliet =
        ParseGuestListing(CommandOutput("cat " + ShellQuote(out + "/listing-1.txt")));
    EXPECT_EQ(joliet.size(), expected.size());
    EXPECT_TRUE(Contents(joliet) == Contents(expected));
    for (const auto& [path, entry] : expected) {
        SCOPED_TRACE(path);
        if (path.find("/meet/") != std::string::npos) {
            continue;
        }
        const auto found = joliet.find(path);
        ASSERT_NE(found, joliet.end());
        EXPECT_EQ(found->second.type, entry.type);
        if (entry.type == 'F') {
            EXPECT_EQ(found->second.size, entry.size);
            EXPECT_EQ(found->second.md5, entry.md5);
            EXPECT_EQ(found->second.mtime, entry.mtime);
        }
    }
    // 8.3 names: the same files with the same bytes, none below the eight levels ISO 9660
    // allows. The chain's folders below them are in rr_moved, and an empty file stands at the
    // place of the first, which Rock Ridge readers follow.
    const Tree primary =
        ParseGuestListing(CommandOutput("cat " + ShellQuote(out + "/listing-2.txt")));
    EXPECT_TRUE(FileContents(primary) == FileContents(expected));
    EXPECT_EQ(primary.size(), expected.size() + 2);
    EXPECT_EQ(primary.count("rr_moved"), 1U);
    EXPECT_TRUE(std::any_of(primary.begin(), primary.end(), [](const auto& item) {
        return item.first.ends_with("/deep/l1/l2/l3/l4/l5/l6") && item.second.type == 'F' &&
               item.second.size == "0";
    }));
    EXPECT_EQ(primary.count("rr_moved/l6/l7/l8/l9/l10/l11/bottom.txt"), 1U);
    for (const auto& [path, entry] : primary) {
        EXPECT_LE(std::count(path.begin(), path.end(), '/'), 7) << path;
    }
    // Rock Ridge: every path, the ones that meet in the other hierarchies too, with its kind,
    // size, bytes, time and permissions as on disk.
    const Tree rockRidge =
        ParseGuestListing(CommandOutput("cat " + ShellQuote(out + "/listing-3.txt")));
    ASSERT_EQ(rockRidge.size(), expected.size());
    for (const auto& [path, entry] : expected) {
        SCOPED_TRACE(path);
        const auto found = rockRidge.find(path);
        ASSERT_NE(found, rockRidge.end());
        EXPECT_EQ(found->second.type, entry.type);
        EXPECT_EQ(found->second.mode, entry.mode);
        if (entry.type == 'F') {
            EXPECT_EQ(found->second.size, entry.size);
            EXPECT_EQ(found->second.md5, entry.md5);
            EXPECT_EQ(found->second.mtime, entry.mtime);
        }
    }
}

// The kernel's Rock Ridge listing of an image: every line but its link counts (a save writes
// them anew) and its sha256 (the md5 stands for the bytes).
std::set<std::string> KernelRockRidgeListing(const std::string& image, const std::string& out) {
    int status = -1;
    const std::string trouble =
        CommandOutput(ShellQuote(kTools + "/run-guest.sh") + " " + ShellQuote(image) + " " +
                          ShellQuote(out) + " 2>&1 >/dev/null",
                      &status);
    EXPECT_EQ(status, 0) << trouble;
    std::istringstream lines(CommandOutput("cat " + ShellQuote(out + "/listing-1.txt")));
    std::set<std::string> listing;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        fields.resize(11);
        fields[7] = fields[9] = "";
        std::string kept;
        for (const std::string& field : fields) {
            kept += field + "\t";
        }
        listing.insert(kept);
    }
    return listing;
}

TEST(QemuSave, KernelShowsSavedRockRidgeImagesAsTheirSource) {
    ASSERT_TRUE(
        ToolsInstalled({"qemu-system-x86_64", "busybox", "cpio", "gcc", "genisoimage", "mkfifo"}));
    const TempDir dir;
    const std::string source = GenisoimageOfRockRidgeTree(dir);
    std::set<std::string> expected = KernelRockRidgeListing(source, dir.File("source"));
    ASSERT_GT(expected.size(), 15U);
    // Names, kinds, sizes, modes, owners, times, bytes and link targets; relocated folders at
    // their places.
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(),
                            [](const std::string& line) {
                                return line.starts_with("a/b/c/d/e/f/g/h/i/j/deep\t") ||
                                       line.starts_with("rel\tL\t") ||
                                       line.starts_with("fifo\tO\t");
                            }),
              3);
    // genisoimage's rr_moved shows as an empty folder; a save marks its own relocated.
    EXPECT_EQ(std::erase_if(expected,
                            [](const std::string& line) { return line.starts_with("rr_moved\t"); }),
              1U);
    const std::string saved = dir.File("saved.iso");
    const std::string inPlace = dir.File("in-place.iso");
    ASSERT_TRUE(RunCommand("cp " + ShellQuote(source) + " " + ShellQuote(inPlace)));
    for (const std::vector<std::string>& edit :
         {std::vector<std::string>{"edit", source, "--mkdir", "/added", "--saveas", saved},
          std::vector<std::string>{"edit", inPlace, "--mkdir", "/added", "--save"}}) {
        SCOPED_TRACE(edit.back());
        ASSERT_EQ(RunCli(edit).status, 0);
        const bool inPlaceSave = edit.back() == "--save";
        std::set<std::string> listing = KernelRockRidgeListing(
            inPlaceSave ? inPlace : saved, dir.File(inPlaceSave ? "in-place" : "saved"));
        EXPECT_EQ(std::erase_if(
                      listing, [](const std::string& line) { return line.starts_with("added\t"); }),
                  1U);
        EXPECT_EQ(listing, expected);
    }
}

struct BootCase {
    const char* name;
    const char* floppySize;  // as make-floppy.sh takes it
    const char* emulation;   // as the BIOS reports the El Torito media type
    bool inPlace;            // loaded into an image of genisoimage saved over itself
};

const BootCase kBootCases[] = {
    {"floppy12", "1.2", "EMU=01", false},
    {"floppy144", "1.44", "EMU=02", false},
    {"floppy288", "2.88", "EMU=03", false},
    {"floppy144_in_place", "1.44", "EMU=02", true},
};

void PrintTo(const BootCase& c, std::ostream* out) {
    *out << c.floppySize << " MB" << (c.inPlace ? ", saved in place" : "");
}

class QemuBoot : public ::testing::TestWithParam<BootCase> {};

TEST_P(QemuBoot, SeaBiosBootsTheFloppyImage) {
    const BootCase& c = GetParam();
    ASSERT_TRUE(ToolsInstalled({"qemu-system-i386", "nasm", "genisoimage"}));
    const TempDir dir;
    const std::string floppy = dir.File("floppy.img");
    const std::string image = dir.File("boot.iso");
    ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(dir.File("tree")) + " && echo hello > " +
                           ShellQuote(dir.File("tree/hello.txt")) + " && bash " +
                           ShellQuote(kTools + "/make-floppy.sh") + " " + c.floppySize + " " +
                           ShellQuote(floppy)));
    CliResult saved;
    if (c.inPlace) {
        ASSERT_TRUE(RunCommand("genisoimage -quiet -J -R -o " + ShellQuote(image) + " " +
                               ShellQuote(dir.File("tree"))));
        saved = RunCli({"edit", image, "--boot-load", floppy, "--save"});
    } else {
        saved = RunCli(
            {"new", "--add", "/=" + dir.File("tree"), "--boot-load", floppy, "--saveas", image});
    }
    ASSERT_EQ(saved.status, 0) << saved.err;
    const CliResult info = RunCli({"info", image});
    const std::size_t at = info.out.find(" image=");
    ASSERT_NE(at, std::string::npos) << info.out;
    char sector[16];
    std::snprintf(sector, sizeof sector, "%08lX", std::stoul(info.out.substr(at + 7)));

    const std::string result = CommandOutput("bash " + ShellQuote(kTools + "/boot-check.sh") + " " +
                                             ShellQuote(image) + " 60 2>&1");
    // The boot sector ran from drive 0, found the emulation it was made for at the sector the
    // catalog names, and read its own last sector through the geometry the BIOS reports.
    EXPECT_TRUE(result.starts_with("PASS ")) << result;
    EXPECT_NE(result.find(" DL=00 "), std::string::npos) << result;
    EXPECT_NE(result.find(std::string(" ") + c.emulation + " "), std::string::npos) << result;
    EXPECT_NE(result.find(std::string(" LBA=") + sector + " "), std::string::npos) << result;
    EXPECT_NE(result.find(" LAST=OK"), std::string::npos) << result;
}

INSTANTIATE_TEST_SUITE_P(Floppies, QemuBoot, ::testing::ValuesIn(kBootCases),
                         [](const auto& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace nerit::test
