// Bootable images made by genisoimage, xorriso and grub-mkrescue: the boot data neritiso-cli
// reports against what xorriso reads from the same El Torito catalog, and what xorriso and
// sgdisk read of the catalog and system area that an edited image's save writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "tests/cli/boot_layout.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/peer_readers.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

struct BootCase {
    const char* name;
    std::uint64_t imageBytes;
    const char* options;
    const char* emulation;   // as xorriso names it
    std::uint32_t bootSize;  // 0: the image has no floppy emulation boot data
};

const BootCase kBootCases[] = {
    {"floppy12", 1228800, "", "fd1.2", 1228800},
    {"floppy144", 1474560, "", "fd1.4", 1474560},
    {"floppy288", 2949120, "", "fd2.8", 2949120},
    {"noemulation", 4096, "-no-emul-boot -boot-load-size 4", "none", 0},
};

TEST(PeerBoot, BootDataMatchesTheCatalogAsXorrisoReadsIt) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage", "xorriso", "7z"}));
    // Child processes inherit UTC, so the times 7-Zip prints are in the same zone as the dates
    // compared below.
    setenv("TZ", "UTC", 1);
    for (const BootCase& c : kBootCases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string image = dir.File("boot.iso");
        // The source folder holds a single random boot.img of the case's size, made bootable with
        // -b and given a catalog file named boot.cat.
        ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(dir.File("src")) + " && head -c " +
                               std::to_string(c.imageBytes) + " /dev/urandom > " +
                               ShellQuote(dir.File("src/boot.img")) +
                               " && genisoimage -quiet -J -R -b boot.img -c boot.cat " + c.options +
                               " -o " + ShellQuote(image) + " " + ShellQuote(dir.File("src"))));
        // Dropping stderr leaves only report lines for the regexes to search.
        const std::string report = CommandOutput("xorriso -indev " + ShellQuote(image) +
                                                 " -report_el_torito plain 2>/dev/null");
        std::smatch catalog;
        std::smatch entry;
        ASSERT_TRUE(
            std::regex_search(report, catalog, std::regex(R"(El Torito catalog\s+:\s+(\d+))")));
        // The pattern matches only entry 1 with platform BIOS and the bootable flag y. Group 1 is
        // the emulation. The digits it skips are the load size, and group 2 is the image's sector.
        ASSERT_TRUE(std::regex_search(
            report, entry,
            std::regex(
                R"(El Torito boot img :\s+1\s+BIOS\s+y\s+(\S+)\s+\S+\s+\S+\s+\d+\s+(\d+))")));
        // Checking what genisoimage wrote before judging the CLI keeps a tool difference from
        // reading as a CLI failure.
        ASSERT_EQ(entry[1].str(), c.emulation);

        const CliResult info = RunCli({"info", image});
        ASSERT_EQ(info.status, 0) << info.err;
        // Every case, the no-emulation one included, must report sector 17 for the boot record.
        EXPECT_NE(info.out.find("bootrecord: 17\n"), std::string::npos);
        // Only floppy emulation gives boot data here. If xorriso reports catalog 33 and image 34
        // for floppy144, the line is "boot: catalog=33 image=34 size=1474560".
        const std::string expected =
            c.bootSize == 0 ? "boot: none\n"
                            : "boot: catalog=" + catalog[1].str() + " image=" + entry[2].str() +
                                  " size=" + std::to_string(c.bootSize) + "\n";
        EXPECT_NE(info.out.find(expected), std::string::npos) << info.out;
        // genisoimage writes only the default entry for a single -b, so no section lines may
        // appear.
        EXPECT_EQ(info.out.find("section:"), std::string::npos);

        // The tree of a bootable image reads as any other.
        const CliResult listed = RunCli({"ls", "-R", image});
        ASSERT_EQ(listed.status, 0) << listed.err;
        const Listing ours = ParseOurListing(listed.out);
        // The listing is left non-const so that 7-Zip's boot entry can be erased from it.
        Listing peer = ParseSevenZip(CommandOutput("7z l -slt " + ShellQuote(image)));
        // 7-Zip shows the boot image as a file of its own besides the tree.
        std::erase_if(peer, [](const auto& item) { return item.first.starts_with("[BOOT]"); });
        // With equal sizes and each of our paths found once in 7-Zip's listing, both hold the same
        // set of paths.
        ASSERT_EQ(ours.size(), peer.size());
        for (const auto& [path, listedEntry] : ours) {
            ASSERT_EQ(peer.count(path), 1U) << path;
            EXPECT_EQ(listedEntry.date, peer.at(path).date) << path;
            EXPECT_EQ(listedEntry.size, peer.at(path).size) << path;
        }
    }
}

// xorriso's entry lines (platform, emulation, load size, LBA) in info's words, and whether its
// system area report shows a GPT or an MBR.
std::string XorrisoEntries(const std::string& image) {
    // One xorriso run yields both reports, El Torito first and the system area after it.
    const std::string report = CommandOutput("xorriso -indev " + ShellQuote(image) +
                                             " -report_el_torito plain"
                                             " -report_system_area plain 2>/dev/null");
    // Unlike the first test's pattern, this one takes any entry number, platform and bootable
    // flag. The groups are platform, emulation, load size in sectors and image sector.
    const std::regex line(
        R"(El Torito boot img :\s+\d+\s+(\S+)\s+[yn]\s+(\S+)\s+\S+\s+\S+\s+(\d+)\s+(\d+))");
    // A word missing from these maps makes .at throw, and gtest reports that as a failure of the
    // test.
    const std::map<std::string, std::string> platforms = {
        {"BIOS", "x86"}, {"UEFI", "efi"}, {"PPC", "ppc"}, {"Mac", "mac"}};
    const std::map<std::string, std::string> emulations = {{"none", "none"},
                                                           {"fd1.2", "floppy1.2"},
                                                           {"fd1.4", "floppy1.44"},
                                                           {"fd2.8", "floppy2.88"},
                                                           {"hd", "harddisk"}};
    std::string lines;
    // The matches come in report order, so the lines follow the catalog's entry order.
    for (auto match = std::sregex_iterator(report.begin(), report.end(), line);
         match != std::sregex_iterator(); ++match) {
        // For example, "BIOS y none" with load size 4 and sector 35 becomes "entry: platform=x86
        // emulation=none image=35 sectors=4".
        lines += "entry: platform=" + platforms.at((*match)[1].str()) +
                 " emulation=" + emulations.at((*match)[2].str()) + " image=" + (*match)[4].str() +
                 " sectors=" + (*match)[3].str() + "\n";
    }
    // The leading newline anchors each heading to the start of a line. When both a GPT and an MBR
    // are reported, gpt wins.
    const bool gpt = report.find("\nGPT ") != std::string::npos;
    const bool mbr = report.find("\nMBR partition ") != std::string::npos;
    return lines + "systemarea: " + (gpt ? "gpt" : mbr ? "mbr" : "none") + "\n";
}

struct EntriesCase {
    const char* name;
    const char* tool;
    // Run in the source folder, with IMG the image to make.
    const char* command;
};

// The cases cover floppy emulation, a no-emulation isolinux entry, an isohybrid image with an EFI
// second entry and a GPT, the same with only an MBR, and whatever grub-mkrescue writes.
const EntriesCase kEntriesCases[] = {
    {"floppy", "genisoimage",
     "head -c 1474560 /dev/urandom > boot.img && genisoimage -quiet -b boot.img -c boot.cat "
     "-o IMG ."},
    {"isolinux", "genisoimage",
     "cp /usr/lib/ISOLINUX/isolinux.bin . && genisoimage -quiet -no-emul-boot -boot-load-size 4 "
     "-b isolinux.bin -c boot.cat -o IMG ."},
    {"isohybrid", "xorriso",
     "mkdir isolinux && cp /usr/lib/ISOLINUX/isolinux.bin isolinux/ && head -c 1474560 "
     "/dev/zero > efi.img && xorriso -as mkisofs -quiet -isohybrid-mbr "
     "/usr/lib/ISOLINUX/isohdpfx.bin -b isolinux/isolinux.bin -c isolinux/boot.cat "
     "-no-emul-boot -boot-load-size 4 -boot-info-table -eltorito-alt-boot -e efi.img "
     "-no-emul-boot -isohybrid-gpt-basdat -o IMG . 2>/dev/null"},
    {"isohybrid mbr only", "xorriso",
     "mkdir isolinux && cp /usr/lib/ISOLINUX/isolinux.bin isolinux/ && xorriso -as mkisofs "
     "-quiet -isohybrid-mbr /usr/lib/ISOLINUX/isohdpfx.bin -b isolinux/isolinux.bin "
     "-c isolinux/boot.cat -no-emul-boot -boot-load-size 4 -boot-info-table -o IMG . "
     "2>/dev/null"},
    {"grub-mkrescue", "grub-mkrescue", "grub-mkrescue -o IMG . >/dev/null 2>&1"},
};

TEST(PeerBoot, EveryCatalogEntryAndTheSystemAreaMatchXorrisosReports) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage", "xorriso"}));
    // The isolinux and isohybrid cases copy this file, so it is required before any case runs.
    ASSERT_TRUE(RunCommand("test -f /usr/lib/ISOLINUX/isolinux.bin"));
    for (const EntriesCase& c : kEntriesCases) {
        SCOPED_TRACE(c.name);
        // A missing tool skips only its own case.
        if (!ToolsInstalled({c.tool})) {
            continue;
        }
        const TempDir dir;
        const std::string image = dir.File("boot.iso");
        std::string command = c.command;
        // Only the first IMG is replaced, and each command holds exactly one.
        command.replace(command.find("IMG"), 3, ShellQuote(image));
        // The commands use relative paths and ".", so they must run from inside src.
        ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(dir.File("src")) + " && cd " +
                               ShellQuote(dir.File("src")) + " && " + command));
        const std::string expected = XorrisoEntries(image);
        // Requiring at least one entry line keeps an empty report from matching an empty section
        // of info.
        ASSERT_NE(expected.find("entry: "), std::string::npos) << expected;

        const CliResult info = RunCli({"info", image});
        ASSERT_EQ(info.status, 0) << info.err;
        const std::size_t first = info.out.find("entry: ");
        ASSERT_NE(first, std::string::npos) << info.out;
        // Whether the tool wrote Rock Ridge is no part of the catalog's lines.
        const std::size_t rockRidge = info.out.find("rockridge: ", first);
        // If no rockridge line follows, npos minus first makes substr take the rest of the output.
        EXPECT_EQ(info.out.substr(first, rockRidge - first), expected);
    }
}

// What sgdisk finds wrong with a GPT (overlaps, checksums, the backup), which a save must not
// add to.
std::set<std::string> GptProblems(const std::string& image) {
    // A set ignores order and repeats. The caller compares the two sets, so a save may keep
    // problems the source already had but may not add new ones.
    std::set<std::string> problems;
    std::istringstream lines(CommandOutput("sgdisk -v " + ShellQuote(image) + " 2>&1"));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Problem") || line.find("CRC") != std::string::npos ||
            line.find("corrupt") != std::string::npos) {
            problems.insert(line);
        }
    }
    return problems;
}

void ExpectSameBootData(const std::string& source, const std::string& saved) {
    const BootLayout before = ReadBootLayout(source);
    EXPECT_EQ(LayoutMismatches(before, ReadBootLayout(saved)), std::vector<std::string>{});
    // The GPT is checked only when the source's layout has a backup GPT.
    if (before.gptBackup) {
        EXPECT_EQ(GptProblems(saved), GptProblems(source));
    }
}

TEST(PeerBoot, EditedImagesKeepEveryEntryAndTheirPartitions) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage", "xorriso", "sgdisk"}));
    for (const EntriesCase& c : kEntriesCases) {
        if (!ToolsInstalled({c.tool})) {
            continue;
        }
        // Both ways leave source untouched as the reference. "Saved as" edits source into saved,
        // and "in place" edits a copy of source at saved.
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", saved in place" : ", saved as"));
            const TempDir dir;
            const std::string source = dir.File("boot.iso");
            std::string command = c.command;
            command.replace(command.find("IMG"), 3, ShellQuote(source));
            // README.TXT and REMOVE.ME give the rename and remove something to act on, and the
            // added folder brings a 1500000-byte file.
            ASSERT_TRUE(RunCommand(
                "mkdir " + ShellQuote(dir.File("src")) + " " + ShellQuote(dir.File("added")) +
                " && head -c 1500000 "
                "/dev/urandom > " +
                ShellQuote(dir.File("added/data.bin")) + " && cd " + ShellQuote(dir.File("src")) +
                " && echo notes > README.TXT && head -c 100000 /dev/urandom"
                " > REMOVE.ME && " +
                command));
            const std::string saved = dir.File("saved.iso");
            std::vector<std::string> arguments = {"edit",     inPlace ? saved : source,
                                                  "--mkdir",  "/added",
                                                  "--add",    "/added=" + dir.File("added"),
                                                  "--rename", "/README.TXT=NOTES.TXT",
                                                  "--rm",     "/REMOVE.ME"};
            if (inPlace) {
                ASSERT_TRUE(RunCommand("cp " + ShellQuote(source) + " " + ShellQuote(saved)));
                arguments.push_back("--save");
            } else {
                arguments.insert(arguments.end(), {"--saveas", saved});
            }
            const CliResult edited = RunCli(arguments);
            ASSERT_EQ(edited.status, 0) << edited.err;
            // Only grub-mkrescue's HFS+ and Apple partitions are beyond what a save updates.
            EXPECT_EQ(edited.err.find("System area:") != std::string::npos,
                      std::string_view(c.tool) == "grub-mkrescue")
                << edited.err;
            // The saved image's boot data is judged against the image the tool made, not against
            // another save.
            ExpectSameBootData(source, saved);
        }
    }
}

}  // namespace
}  // namespace nerit::test
