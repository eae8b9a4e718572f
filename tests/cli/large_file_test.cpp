// A file too large for one directory record: a 5 GiB file added from disk is saved as a file of
// several extents, which xorriso, 7-Zip, bsdtar, neritiso-cli itself and the Linux kernel (under
// QEMU) read back byte for byte, and isoinfo lists as its pieces. The file is sparse on disk, with
// bytes of its own where its pieces meet and at its end, so that a piece written in the wrong place
// shows.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "tests/cli/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

const std::string kTools = NERIT_QEMU_TOOLS;

constexpr std::uint64_t kFileBytes = std::uint64_t{5} << 30U;
// Where the first of its records ends: the most whole sectors a record's length holds.
constexpr std::uint64_t kFirstPieceBytes = 0xFFFFF800;

std::string Md5Of(const std::string& command) {
    return CommandOutput(command + " | md5sum | cut -c1-32 | tr -d '\\n'");
}

class LargeFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const std::string tree = dir_->File("tree");
        std::ostringstream make;
        make << "mkdir " << ShellQuote(tree) << " && cd " << ShellQuote(tree) << " && truncate -s "
             << kFileBytes << " big.bin && printf small > small.txt";
        for (const std::uint64_t at :
             {std::uint64_t{0}, kFirstPieceBytes - 5, kFirstPieceBytes, kFileBytes - 7}) {
            make << " && printf mark" << at << " | dd of=big.bin bs=1 seek=" << at
                 << " conv=notrunc status=none";
        }
        ASSERT_TRUE(RunCommand(make.str()));
        // The marks near the end would make it longer: cut it back.
        ASSERT_TRUE(RunCommand("truncate -s " + std::to_string(kFileBytes) + " " +
                               ShellQuote(tree + "/big.bin")));
        sourceMd5_ = Md5Of("cat " + ShellQuote(tree + "/big.bin"));
        image_ = dir_->File("large.iso");
        const CliResult saved = RunCli({"new", "--add", "/=" + tree + "/big.bin", "--add",
                                        "/=" + tree + "/small.txt", "--saveas", image_});
        ASSERT_EQ(saved.status, 0) << saved.err;
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::unique_ptr<TempDir> dir_;
    static std::string image_;
    static std::string sourceMd5_;
};

std::unique_ptr<TempDir> LargeFile::dir_;
std::string LargeFile::image_;
std::string LargeFile::sourceMd5_;

TEST_F(LargeFile, ListedWholeByEveryReader) {
    ASSERT_FALSE(image_.empty());
    const std::string size = std::to_string(kFileBytes);
    EXPECT_NE(CommandOutput("xorriso -indev " + ShellQuote(image_) +
                            " -find /big.bin -exec lsdl 2>/dev/null")
                  .find(" " + size + " "),
              std::string::npos);
    // isoinfo lists the records one by one: their sizes add up to the file's.
    std::istringstream isoinfo(CommandOutput("isoinfo -R -l -i " + ShellQuote(image_)));
    std::uint64_t pieces = 0;
    std::uint64_t bytes = 0;
    for (std::string line; std::getline(isoinfo, line);) {
        if (line.ends_with(" big.bin ")) {
            std::istringstream fields(line);
            std::string mode, links, uid, gid;
            std::uint64_t length = 0;
            fields >> mode >> links >> uid >> gid >> length;
            bytes += length;
            ++pieces;
        }
    }
    EXPECT_EQ(pieces, 2U);
    EXPECT_EQ(bytes, kFileBytes);
    const CliResult listed = RunCli({"ls", "-l", image_});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    int entries = 0;
    for (std::string line; std::getline(lines, line); ++entries) {
        if (line.ends_with("/big.bin")) {
            EXPECT_NE(line.find(" " + size + " "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(entries, 2) << listed.out;
}

TEST_F(LargeFile, ExtractedByteForByteByEveryReader) {
    ASSERT_TRUE(ToolsInstalled({"7z", "bsdtar", "xorriso"}));
    ASSERT_FALSE(image_.empty());
    const std::string image = ShellQuote(image_);
    EXPECT_EQ(Md5Of("7z x -so " + image + " big.bin 2>/dev/null"), sourceMd5_) << "7-Zip";
    EXPECT_EQ(Md5Of("bsdtar -xOf " + image + " big.bin"), sourceMd5_) << "bsdtar";
    const std::string out = dir_->File("out");
    ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(out) + " && xorriso -osirrox on -indev " + image +
                           " -extract /big.bin " + ShellQuote(out + "/big.bin") +
                           " >/dev/null 2>&1"));
    EXPECT_EQ(Md5Of("cat " + ShellQuote(out + "/big.bin")), sourceMd5_) << "xorriso";
    ASSERT_TRUE(RunCommand("rm -rf " + ShellQuote(out)));
    const CliResult extracted = RunCli({"extract", image_, out, "/big.bin"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(Md5Of("cat " + ShellQuote(out + "/big.bin")), sourceMd5_) << "neritiso-cli";
}

TEST_F(LargeFile, KernelReadsItByteForByte) {
    ASSERT_TRUE(ToolsInstalled({"qemu-system-x86_64", "busybox", "cpio", "gcc"}));
    ASSERT_FALSE(image_.empty());
    const std::string out = dir_->File("guest");
    int status = -1;
    const std::string trouble =
        CommandOutput("TIMEOUT=1500 " + ShellQuote(kTools + "/run-guest.sh") + " " +
                          ShellQuote(image_) + " " + ShellQuote(out) + " 2>&1 >/dev/null",
                      &status);
    ASSERT_EQ(status, 0) << trouble;
    const std::string listing = CommandOutput("cat " + ShellQuote(out + "/listing-1.txt"));
    EXPECT_NE(listing.find("big.bin\tF\t" + std::to_string(kFileBytes) + "\t"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("\t" + sourceMd5_ + "\t"), std::string::npos) << listing;
}

}  // namespace
}  // namespace nerit::test
