// Bootable images edited by neritiso-cli still boot: GRUB, isolinux and a GRUB EFI image, under
// QEMU with SeaBIOS and OVMF, from CD and from hard disk, write to COM1 what they wrote before
// the edit, and xorriso finds the same El Torito entries and partitions at the files' new places.
// The harness is checked too: every source boots in its modes and in no other, and an image
// without its catalog or system area fails.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <future>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/boot_layout.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

const std::string kScripts = NERIT_CLI_TEST_SCRIPTS;
// A boot takes 1 s (SeaBIOS) to 10 s (OVMF) alone under TCG; others may share the cores.
constexpr int kBootSeconds = 120;

constexpr std::array<const char*, 4> kModes = {"cd-bios", "hd-bios", "cd-uefi", "hd-uefi"};

struct Fixture {
    const char* kind;  // as make_boot_fixture.sh takes it
    // The loader that greets on COM1 in each of kModes, nullptr where the image does not boot.
    std::array<const char*, 4> loaders;
};

const Fixture kFixtures[] = {
    {"grub", {"grub", "grub", "grub", "grub"}},
    {"isohybrid", {"isolinux", "isolinux", "grub-efi", "grub-efi"}},
    {"isolinux", {"isolinux", nullptr, nullptr, nullptr}},
};

std::string Expected(const char* loader) {
    return loader == nullptr
               ? ""
               : std::string("NERIT-BOOT ") + loader + "\nNERIT-BOOT word kelp\nNERIT-BOOT-END\n";
}

std::vector<std::size_t> BootingModes(const Fixture& fixture) {
    std::vector<std::size_t> modes;
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        if (fixture.loaders[i] != nullptr) {
            modes.push_back(i);
        }
    }
    return modes;
}

struct Screen {
    std::string markers;  // the NERIT-BOOT lines, empty when the marker never came
    std::string seconds;
    std::string log;  // the tail of the serial output, for a failure's message
};

Screen Boot(const std::string& image, std::size_t mode) {
    int status = -1;
    const std::string out =
        CommandOutput("bash " + ShellQuote(kScripts + "/boot_screen.sh") + " " + ShellQuote(image) +
                          " " + kModes[mode] + " " + std::to_string(kBootSeconds) + " 2>&1",
                      &status);
    Screen screen;
    static const std::regex marker("NERIT-BOOT[-A-Za-z0-9 ]*");
    for (auto m = std::sregex_iterator(out.begin(), out.end(), marker);
         status == 0 && m != std::sregex_iterator(); ++m) {
        screen.markers += m->str() + "\n";
    }
    std::smatch time;
    static const std::regex timeLine(R"(boot_screen: \S+ (\S+))");
    if (std::regex_search(out, time, timeLine)) {
        screen.seconds = time[1];
    }
    screen.log = out.substr(out.size() > 600 ? out.size() - 600 : 0);
    return screen;
}

// Boots the image in the modes at once and checks each screen against the fixture's loaders
// (expected[i] for kModes[i]); the boot times go to the test's log.
void ExpectScreens(const std::string& image, const std::vector<std::size_t>& modes,
                   const std::array<std::string, 4>& expected, const std::string& label) {
    std::vector<std::future<Screen>> boots;
    for (std::size_t mode : modes) {
        boots.push_back(std::async(std::launch::async, Boot, image, mode));
    }
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const Screen screen = boots[i].get();
        std::cout << "boot " << label << " " << kModes[modes[i]] << " " << screen.seconds << " s "
                  << (screen.markers.empty() ? "no marker" : "marker") << std::endl;
        EXPECT_EQ(screen.markers, expected[modes[i]]) << label << " " << kModes[modes[i]] << ":\n"
                                                      << screen.log;
    }
}

std::array<std::string, 4> ExpectedScreens(const Fixture& fixture) {
    std::array<std::string, 4> expected;
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        expected[i] = Expected(fixture.loaders[i]);
    }
    return expected;
}

std::string MakeFixture(const TempDir& dir, const Fixture& fixture, const std::string& extra = "") {
    const std::string image = dir.File(std::string(fixture.kind) + ".iso");
    EXPECT_TRUE(RunCommand((extra.empty() ? "" : "EXTRA=" + ShellQuote(extra) + " ") + "bash " +
                           ShellQuote(kScripts + "/make_boot_fixture.sh") + " " + fixture.kind +
                           " " + ShellQuote(image)));
    return image;
}

std::string ExtraFolder(const TempDir& dir) {
    const std::string extra = dir.File("extra");
    EXPECT_TRUE(RunCommand("mkdir -p " + ShellQuote(extra + "/sub") + " && echo more > " +
                           ShellQuote(extra + "/sub/more.txt") +
                           " && head -c 300000 /dev/urandom > " + ShellQuote(extra + "/bulk.bin")));
    return extra;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

void PrintTo(const Fixture& fixture, std::ostream* out) {
    *out << fixture.kind;
}

::testing::AssertionResult ToolsReady() {
    return ToolsInstalled({"qemu-system-x86_64", "xorriso", "genisoimage", "grub-mkrescue",
                           "grub-mkstandalone", "mformat", "mcopy"});
}

class QemuBootHarness : public ::testing::TestWithParam<Fixture> {
  protected:
    void SetUp() override { ASSERT_TRUE(ToolsReady()); }
};

TEST_P(QemuBootHarness, TheSourceBootsInItsModesAndNoOther) {
    const TempDir dir;
    const std::string image = MakeFixture(dir, GetParam());
    ExpectScreens(image, {0, 1, 2, 3}, ExpectedScreens(GetParam()), GetParam().kind);
}

// Sectors zeroed in a copy of the source, and the modes that then no longer boot. OVMF boots a
// hard disk without its first sectors still: it finds the backup GPT at the disk's end, and
// reads an El Torito EFI entry from any disk; only the catalog's loss stops it.
struct Damage {
    const char* name;
    const char* where;  // "system area" or "catalog"
    std::array<bool, 4> breaks;
};

const Damage kDamages[] = {
    {"no system area", "system area", {false, true, false, false}},
    {"no catalog", "catalog", {true, false, true, false}},
};

TEST_P(QemuBootHarness, AnImageWithoutItsBootDataFailsTheChecks) {
    const TempDir dir;
    const std::string source = MakeFixture(dir, GetParam());
    const BootLayout sourceLayout = ReadBootLayout(source);
    ASSERT_FALSE(sourceLayout.entries.empty());
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        const std::string image = dir.File("damaged.iso");
        const std::string sector = std::string(damage.where) == "catalog"
                                       ? "seek=$(xorriso -indev " + ShellQuote(image) +
                                             " -report_el_torito plain 2>/dev/null | sed -n "
                                             "'s/^El Torito catalog *: *\\([0-9]*\\).*/\\1/p')"
                                       : "seek=0 count=16";
        ASSERT_TRUE(RunCommand("cp " + ShellQuote(source) + " " + ShellQuote(image) +
                               " && dd if=/dev/zero of=" + ShellQuote(image) +
                               " bs=2048 count=1 conv=notrunc status=none " + sector));
        std::array<std::string, 4> expected = ExpectedScreens(GetParam());
        for (std::size_t i = 0; i < kModes.size(); ++i) {
            expected[i] = damage.breaks[i] ? "" : expected[i];
        }
        ExpectScreens(image, BootingModes(GetParam()), expected,
                      std::string(GetParam().kind) + ", " + damage.name);
        const bool hasSystemArea = !sourceLayout.partitions.empty();
        if (std::string(damage.where) == "catalog" || hasSystemArea) {
            EXPECT_FALSE(LayoutMismatches(sourceLayout, ReadBootLayout(image)).empty());
        }
    }
}

// The same fixture made with one more folder, so that its files lie elsewhere: what a right
// edit looks like, and the checks pass it.
TEST_P(QemuBootHarness, TheSameImageMadeWithMoreFilesPassesTheChecks) {
    const TempDir dir;
    const BootLayout source = ReadBootLayout(MakeFixture(dir, GetParam()));
    const std::string image = MakeFixture(dir, GetParam(), ExtraFolder(dir));
    const BootLayout layout = ReadBootLayout(image);
    ASSERT_FALSE(layout.entries.empty());
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        EXPECT_NE(layout.entries[i].lba, source.entries[i].lba) << "entry " << i + 1 << " moved";
    }
    EXPECT_EQ(Joined(LayoutMismatches(source, layout)), "");
    ExpectScreens(image, BootingModes(GetParam()), ExpectedScreens(GetParam()),
                  std::string(GetParam().kind) + ", remade");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, QemuBootHarness, ::testing::ValuesIn(kFixtures),
                         [](const auto& item) { return std::string(item.param.kind); });

enum class Edit { AddFolder, RemoveFile, RenameFile };
enum class Save { As, InPlace };

struct EditCase {
    Fixture fixture;
    Edit edit;
    Save save;
};

std::string CaseName(const EditCase& c) {
    const char* edits[] = {"add_folder", "remove_file", "rename_file"};
    return std::string(c.fixture.kind) + "_" + edits[static_cast<int>(c.edit)] +
           (c.save == Save::As ? "_saveas" : "_in_place");
}

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << CaseName(c);
}

std::vector<EditCase> EditCases() {
    std::vector<EditCase> cases;
    for (const Fixture& fixture : kFixtures) {
        for (Edit edit : {Edit::AddFolder, Edit::RemoveFile, Edit::RenameFile}) {
            for (Save save : {Save::As, Save::InPlace}) {
                cases.push_back({fixture, edit, save});
            }
        }
    }
    return cases;
}

// The path neritiso-cli shows for a path of the tree: an image without Joliet names lists
// its ISO 9660 names, in capitals.
std::string ImagePath(const std::string& image, const std::string& path) {
    const CliResult listed = RunCli({"ls", "-R", image});
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        std::string shown = line.substr(line.find(" /") + 1);
        std::string lower = shown;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower == path) {
            return shown;
        }
    }
    ADD_FAILURE() << path << " not listed:\n" << listed.out;
    return path;
}

class QemuBootEntries : public ::testing::TestWithParam<EditCase> {};

// Save As boots the image in every mode its source boots in; a save in place, to keep the run
// short, in one of them, a different one for each edit.
TEST_P(QemuBootEntries, TheEditedImageBootsAsItsSourceWithItsEntriesAtTheFilesNewPlaces) {
    const EditCase& c = GetParam();
    ASSERT_TRUE(ToolsReady());
    const TempDir dir;
    const std::string source = MakeFixture(dir, c.fixture);
    const std::string image = c.save == Save::As ? dir.File("saved.iso") : dir.File("copy.iso");
    std::vector<std::string> arguments = {"edit", c.save == Save::As ? source : image};
    switch (c.edit) {
        case Edit::AddFolder:
            arguments.insert(arguments.end(), {"--add", "/=" + ExtraFolder(dir)});
            break;
        case Edit::RemoveFile:
            arguments.insert(arguments.end(), {"--rm", ImagePath(source, "/nerit/remove.txt")});
            break;
        case Edit::RenameFile:
            arguments.insert(arguments.end(),
                             {"--rename", ImagePath(source, "/nerit/rename.txt") + "=renamed.txt"});
            break;
    }
    if (c.save == Save::As) {
        arguments.insert(arguments.end(), {"--saveas", image});
    } else {
        ASSERT_TRUE(RunCommand("cp " + ShellQuote(source) + " " + ShellQuote(image)));
        arguments.push_back("--save");
    }
    const CliResult saved = RunCli(arguments);
    ASSERT_EQ(saved.status, 0) << saved.err;

    EXPECT_EQ(Joined(LayoutMismatches(ReadBootLayout(source), ReadBootLayout(image))), "");
    std::vector<std::size_t> modes = BootingModes(c.fixture);
    if (c.save == Save::InPlace) {
        modes = {modes[static_cast<std::size_t>(c.edit) % modes.size()]};
    }
    ExpectScreens(image, modes, ExpectedScreens(c.fixture), CaseName(c));
}

INSTANTIATE_TEST_SUITE_P(Edits, QemuBootEntries, ::testing::ValuesIn(EditCases()),
                         [](const auto& item) { return CaseName(item.param); });

}  // namespace
}  // namespace nerit::test
