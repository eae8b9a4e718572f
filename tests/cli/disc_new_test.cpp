// neritiso-cli disc-new: the disc state files it makes hold, sector for sector, the images
// that mastering tools made, whatever container holds them; bad command lines are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "drive/emulated_sense.h"
#include "tests/cli/cli_runner.h"
#include "tests/drive/emulated_drive_client.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

// A file that cannot be opened yields empty Bytes, because the stream's buffer gives no
// characters.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image genisoimage masters from a folder holding one file of the given size.
std::string MasterImage(const TempDir& dir, const std::string& name, std::size_t fileBytes,
                        const std::string& options = {}) {
    const std::string folder = dir.File(name + "-files");
    // Random content means no two runs master the same bytes. EXPECT rather than ASSERT lets
    // genisoimage run and fail too.
    EXPECT_TRUE(RunCommand("mkdir -p " + ShellQuote(folder) + " && head -c " +
                           std::to_string(fileBytes) + " /dev/urandom > " +
                           ShellQuote(folder + "/" + name + ".dat")));
    const std::string image = dir.File(name + ".iso");
    EXPECT_TRUE(RunCommand("genisoimage -quiet -R " + options + " -o " + ShellQuote(image) + " " +
                           ShellQuote(folder)));
    return image;
}

// The same image must read back from a disc made of the .iso and from one made of the .bin that
// iso2bin converts it to.
TEST(CliDiscNew, ADataDiscReadsBackAsTheImageFromEveryContainer) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage"}));
    const TempDir dir;
    const std::string iso = MasterImage(dir, "one", 300000);
    const Bytes image = FileBytes(iso);
    const std::string bin = dir.File("one.bin");
    ASSERT_EQ(RunCli({"iso2bin", iso, bin}).status, 0);
    for (const std::string& source : {iso, bin}) {
        // The same path serves both passes, so disc-new must accept an existing state file on the
        // second one.
        const std::string disc = dir.File("disc");
        const CliResult made = RunCli({"disc-new", disc, "data", "--from", source});
        ASSERT_EQ(made.status, 0) << made.err;
        auto drive = OpenDrive(disc);
        // genisoimage writes whole 2048-byte sectors, so this division leaves no remainder. One
        // sector past the last one must be out of range.
        const auto sectors = static_cast<std::uint32_t>(image.size() / 2048);
        const DriveAnswer read = ReadCd(*drive, 0, sectors);
        ASSERT_EQ(read.sense, drive::kNoSense) << source;
        EXPECT_EQ(read.data, image) << source;
        EXPECT_EQ(ReadCd(*drive, sectors, 1).sense, drive::kAddressOutOfRange);
    }
}

TEST(CliDiscNew, TheSecondSessionHoldsTheImageMadeForItsStart) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage"}));
    const TempDir dir;
    const std::string first = MasterImage(dir, "first", 100000);
    const auto firstSectors = static_cast<std::uint32_t>(FileBytes(first).size() / 2048);
    // The first session's lead-out (6750), the second's lead-in (4500) and pause (150).
    const std::uint32_t next = firstSectors + 11400;
    const std::string second = MasterImage(
        dir, "second", 50000, "-C 0," + std::to_string(next) + " -M " + ShellQuote(first));
    const Bytes secondImage = FileBytes(second);
    const std::string disc = dir.File("disc");
    const CliResult made =
        RunCli({"disc-new", disc, "two-session", "--from", first, "--second", second});
    ASSERT_EQ(made.status, 0) << made.err;

    auto drive = OpenDrive(disc);
    // This is READ TOC/PMA/ATIP (0x43) with format 1, session information, and an allocation
    // length of 32. Byte 6 is the first track of the last session, and bytes 8–11 hold its start
    // address in big-endian order.
    const DriveAnswer session = SendIn(*drive, {0x43, 0, 0x01, 0, 0, 0, 0, 0, 32, 0}, 32);
    ASSERT_EQ(session.sense, drive::kNoSense);
    EXPECT_EQ(session.data[6], 2);
    EXPECT_EQ(static_cast<std::uint32_t>(session.data[8] << 24 | session.data[9] << 16 |
                                         session.data[10] << 8 | session.data[11]),
              next);
    const auto secondSectors = static_cast<std::uint32_t>(secondImage.size() / 2048);
    // The comparison starts 16 sectors into the session, where the volume descriptors begin, and
    // runs through the rest of the second image.
    const DriveAnswer read = ReadCd(*drive, next + 16, secondSectors - 16);
    ASSERT_EQ(read.sense, drive::kNoSense);
    EXPECT_TRUE(std::equal(read.data.begin(), read.data.end(), secondImage.begin() + 16 * 2048));
    // The root folder lies where the second session's descriptor says, on the disc's address:
    // its first record, the folder itself, names that address.
    const auto little32 = [](const Bytes& bytes, std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          bytes[at + 3] << 24);
    };
    // The first sector read is the primary volume descriptor. Its root directory record starts at
    // offset 156, and the record's extent address is the little-endian field at offset 2.
    const std::uint32_t root = little32(read.data, 156 + 2);
    EXPECT_GE(root, next);
    const DriveAnswer folder = ReadCd(*drive, root, 1);
    ASSERT_EQ(folder.sense, drive::kNoSense);
    // The first record of a directory is "." and names the directory's own extent, so it must
    // equal the address that was read.
    EXPECT_EQ(little32(folder.data, 2), root);
}

// The disc holds 1000 sectors. The first command, TEST UNIT READY (0x00), reports the
// unit-attention fault as a medium change.
TEST(CliDiscNew, FaultsGoIntoTheStateFile) {
    const TempDir dir;
    const std::string disc = dir.File("disc");
    const CliResult made = RunCli({"disc-new", disc, "cdr", "--size", "1000", "--fault",
                                   "write-error=3", "--fault", "unit-attention"});
    ASSERT_EQ(made.status, 0) << made.err;
    auto drive = OpenDrive(disc);
    EXPECT_EQ(SendOut(*drive, {0x00, 0, 0, 0, 0, 0}).sense, drive::kMediumChanged);
    // A four-sector write covers sectors 0–3 and meets the write-error fault.
    EXPECT_EQ(Write10(*drive, 0, Bytes(4 * 2048, 1)).sense, drive::kWriteError);
    // Writing two sectors at 999 would reach sector 1000, one past the end.
    EXPECT_EQ(Write10(*drive, 999, Bytes(2 * 2048, 1)).sense, drive::kAddressOutOfRange);
}

TEST(CliDiscNew, BadCommandLinesGiveTheUsageAndFailuresAMessage) {
    const TempDir dir;
    const std::string disc = dir.File("disc");
    // Each of these lines must fail with status 64 and print the disc-new usage text.
    const std::vector<std::vector<std::string>> usageErrors = {
        {"disc-new"},
        {"disc-new", disc},
        {"disc-new", disc, "dvd"},
        {"disc-new", disc, "data"},
        {"disc-new", disc, "two-session", "--from", disc},
        {"disc-new", disc, "cdr", "--size", "many"},
        {"disc-new", disc, "cdr", "--fault", "unreadable"},
        {"disc-new", disc, "cdr", "--fault", "not-ready=3"},
        {"disc-new", disc, "cdr", "--fault", "scratched=3"},
        {"disc-new", disc, "cdr", "--speed", "4"},
        {"disc-new", disc, "cdr", "--size"},
        {"disc-new", disc, "cdr", "--writer", "no-test-write,turbo"},
        {"disc-new", disc, "cdr", "--writer", "max-write=0"},
        {"disc-new", disc, "cdr", "--writer", "max-write=70000"},
    };
    for (const std::vector<std::string>& arguments : usageErrors) {
        const CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, 64) << arguments.back();
        EXPECT_NE(result.err.find("usage: neritiso-cli disc-new"), std::string::npos);
    }
    // These lines parse but then fail. They exit with status 1 and a "neritiso-cli: " message,
    // without the usage text.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"disc-new", disc, "data", "--from", dir.File("missing.iso")},
             {"disc-new", dir.File("no/such/folder/disc"), "cdrw"},
             {"disc-new", disc, "cdr", "--size", "0"},
         }) {
        const CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, 1) << arguments[1];
        EXPECT_NE(result.err.find("neritiso-cli: "), std::string::npos);
        EXPECT_EQ(result.err.find("usage:"), std::string::npos);
    }
    const CliResult help = RunCli({"--help"});
    EXPECT_NE(help.out.find("disc-new FILE KIND"), std::string::npos);
}

}  // namespace
}  // namespace nerit::test
