// Bootable images made by genisoimage: the boot data neritiso-cli reports against what
// xorriso reads from the same El Torito catalog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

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
    setenv("TZ", "UTC", 1);
    for (const BootCase& c : kBootCases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string image = dir.File("boot.iso");
        ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(dir.File("src")) + " && head -c " +
                               std::to_string(c.imageBytes) + " /dev/urandom > " +
                               ShellQuote(dir.File("src/boot.img")) +
                               " && genisoimage -quiet -J -R -b boot.img -c boot.cat " + c.options +
                               " -o " + ShellQuote(image) + " " + ShellQuote(dir.File("src"))));
        const std::string report = CommandOutput("xorriso -indev " + ShellQuote(image) +
                                                 " -report_el_torito plain 2>/dev/null");
        std::smatch catalog;
        std::smatch entry;
        ASSERT_TRUE(
            std::regex_search(report, catalog, std::regex(R"(El Torito catalog\s+:\s+(\d+))")));
        ASSERT_TRUE(std::regex_search(
            report, entry,
            std::regex(
                R"(El Torito boot img :\s+1\s+BIOS\s+y\s+(\S+)\s+\S+\s+\S+\s+\d+\s+(\d+))")));
        ASSERT_EQ(entry[1].str(), c.emulation);

        const CliResult info = RunCli({"info", image});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("bootrecord: 17\n"), std::string::npos);
        const std::string expected =
            c.bootSize == 0 ? "boot: none\n"
                            : "boot: catalog=" + catalog[1].str() + " image=" + entry[2].str() +
                                  " size=" + std::to_string(c.bootSize) + "\n";
        EXPECT_NE(info.out.find(expected), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("section:"), std::string::npos);

        // The tree of a bootable image reads as any other.
        const CliResult listed = RunCli({"ls", "-R", image});
        ASSERT_EQ(listed.status, 0) << listed.err;
        const Listing ours = ParseOurListing(listed.out);
        Listing peer = ParseSevenZip(CommandOutput("7z l -slt " + ShellQuote(image)));
        // 7-Zip shows the boot image as a file of its own besides the tree.
        std::erase_if(peer, [](const auto& item) { return item.first.starts_with("[BOOT]"); });
        ASSERT_EQ(ours.size(), peer.size());
        for (const auto& [path, listedEntry] : ours) {
            ASSERT_EQ(peer.count(path), 1U) << path;
            EXPECT_EQ(listedEntry.date, peer.at(path).date) << path;
            EXPECT_EQ(listedEntry.size, peer.at(path).size) << path;
        }
    }
}

}  // namespace
}  // namespace nerit::test
