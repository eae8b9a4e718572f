// Real images made by genisoimage and xorriso, read by neritiso-cli and by independent readers
// (7-Zip, isoinfo, libcdio's iso-info), directly and wrapped in the other container layouts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/cli/cli_runner.h"
#include "tests/cli/peer_readers.h"
#include "tests/support/file_contents.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

// A source tree with long, non-ASCII and spaced names, empty files and folders, a deep chain,
// a folder too wide for one directory sector, and dates from 1980 to 2038.
constexpr const char* kMakeTree = R"(set -e
mkdir -p emptydir wide "Folder With Spaces" deep/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11
printf 'hello\n' > a.txt
: > empty
yes Long | head -c 5000 > "Long File Name with ünïcödé.html"
printf x > 'ελληνικά.txt'
printf yy > '日本語のファイル名.txt'
head -c 2048 /dev/zero > exactly2048.bin
head -c 2049 /dev/zero > just-over-2048.bin
yes big | head -c 300000 > big.bin
printf z > "Folder With Spaces/inner file.txt"
printf bottom > deep/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/bottom.txt
for i in $(seq -w 1 300); do printf "$i" > wide/wide_file_number_$i.dat; done
touch -d '2003-05-07 14:03:09' a.txt
touch -d '1999-12-31 23:59:30' empty
touch -d '2026-06-30 23:59:59' big.bin
touch -d '1980-01-01 00:00:00' exactly2048.bin
touch -d '2011-11-11 11:11:11' wide deep "Folder With Spaces"
)";

struct Recipe {
    const char* name;
    const char* command;  // %s: output image, then source folder
    bool joliet;
    bool rockRidge;
};

// genisoimage records a GMT offset of -24 hours for dates from about 2027 on, which readers
// apply; this program shows the recorded fields, so the tree keeps to earlier dates.
const Recipe kRecipes[] = {
    {"genisoimage-joliet-rr", "genisoimage -quiet -input-charset utf-8 -J -R -o %s %s", true, true},
    {"genisoimage-joliet", "genisoimage -quiet -input-charset utf-8 -J -D -o %s %s", true, false},
    {"genisoimage-rr", "genisoimage -quiet -input-charset utf-8 -R -D -o %s %s", false, true},
    {"genisoimage-plain", "genisoimage -quiet -input-charset utf-8 -D -o %s %s", false, false},
    {"xorriso-mkisofs", "xorriso -as mkisofs -quiet -J -R -o %s %s", true, true},
    {"xorriso-native", "xorriso -report_about SORRY -outdev %s -joliet on -map %s /", true, false},
};

std::string Format(const char* pattern, const std::string& a, const std::string& b) {
    std::string text = pattern;
    text.replace(text.find("%s"), 2, ShellQuote(a));
    text.replace(text.find("%s"), 2, ShellQuote(b));
    return text;
}

// Case-folded, each name without a trailing '.', as iso-info shows primary names.
std::string LooseKey(const std::string& path) {
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name.back() == '.') {
            name.pop_back();
        }
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        key += (key.empty() && start == 0 ? "" : "/") + name;
        start = end + 1;
    }
    return key;
}

class PeerImages : public ::testing::TestWithParam<Recipe> {
  protected:
    static void SetUpTestSuite() {
        tools_ = ToolsInstalled({"genisoimage", "xorriso", "7z", "isoinfo", "iso-info"});
        if (!tools_) {
            return;
        }
        setenv("TZ", "UTC", 1);
        dir_ = std::make_unique<TempDir>();
        ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(Source()) + " && cd " + ShellQuote(Source()) +
                               " && sh -c " + ShellQuote(kMakeTree)));
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override { ASSERT_TRUE(tools_); }
    static std::string Source() { return dir_->File("source"); }
    std::string MakeImage() {
        const std::string image = dir_->File(std::string(GetParam().name) + ".iso");
        EXPECT_TRUE(RunCommand("rm -f " + ShellQuote(image) + " && " +
                               Format(GetParam().command, image, Source()) + " >/dev/null 2>&1"));
        return image;
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline ::testing::AssertionResult tools_ = ::testing::AssertionSuccess();
};

TEST_P(PeerImages, TreeSizesAndDatesMatchIndependentReaders) {
    const std::string image = MakeImage();
    const CliResult ours = RunCli({"ls", "-R", image});
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.err, "");
    const Listing listing = ParseOurListing(ours.out);
    ASSERT_GT(listing.size(), 300U);
    if (GetParam().joliet) {
        const Listing sevenZip = ParseSevenZip(CommandOutput("7z l -slt " + ShellQuote(image)));
        // Names, kinds, file sizes and times as 7-Zip reads them; directory sizes as iso-info
        // reads them (our directory sizes are those of the Joliet extents).
        const Listing isoInfo = ParseIsoInfo(CommandOutput(
            "iso-info -l --no-header --no-rock-ridge " + ShellQuote(image) + " 2>/dev/null"));
        ASSERT_EQ(listing.size(), sevenZip.size());
        for (const auto& [path, entry] : listing) {
            SCOPED_TRACE(path);
            ASSERT_EQ(sevenZip.count(path), 1U);
            const ListedEntry& peer = sevenZip.at(path);
            EXPECT_EQ(entry.directory, peer.directory);
            EXPECT_EQ(entry.date, peer.date);
            if (entry.directory) {
                ASSERT_EQ(isoInfo.count(path), 1U);
                EXPECT_EQ(entry.size, isoInfo.at(path).size);
            } else {
                EXPECT_EQ(entry.size, peer.size);
            }
        }
    } else {
        // The names (Rock Ridge ones where the image has them), kinds, file sizes and days as
        // isoinfo reads them; without Rock Ridge names in the way, the minutes as iso-info
        // reads them (it shows primary names in lower case, without the version and a trailing
        // '.'). Directory sizes are those of the primary records as this program writes them
        // (no version suffix, no Rock Ridge fields), so they differ from the recorded ones.
        const Listing isoinfo = ParseIsoinfo(CommandOutput(std::string("isoinfo ") +
                                                           (GetParam().rockRidge ? "-R " : "") +
                                                           "-l -i " + ShellQuote(image)));
        std::map<std::string, std::string> times;
        for (const auto& [path, entry] : ParseIsoInfo(CommandOutput(
                 "iso-info -l --no-header --no-joliet " + ShellQuote(image) + " 2>/dev/null"))) {
            times[LooseKey(path)] = entry.date;
        }
        ASSERT_EQ(listing.size(), isoinfo.size());
        for (const auto& [path, entry] : listing) {
            SCOPED_TRACE(path);
            ASSERT_EQ(isoinfo.count(path), 1U);
            const ListedEntry& peer = isoinfo.at(path);
            EXPECT_EQ(entry.directory, peer.directory);
            EXPECT_EQ(entry.date.substr(0, 10), peer.date);
            if (!entry.directory) {
                EXPECT_EQ(entry.size, peer.size);
            }
            if (!GetParam().rockRidge) {
                ASSERT_EQ(times.count(LooseKey(path)), 1U);
                EXPECT_EQ(entry.date, times.at(LooseKey(path)));
            }
        }
    }
}

TEST_P(PeerImages, WrappedImagesListTheSameTree) {
    const std::string image = MakeImage();
    const CliResult plain = RunCli({"ls", "-R", image});
    ASSERT_EQ(plain.status, 0);
    const Bytes bytes = ReadAll(image);
    Bytes nrg(300000, 0x4E);
    const Bytes mode1 = AsRawSectors(bytes, 16);
    nrg.insert(nrg.end(), mode1.begin(), mode1.end());
    Bytes mdf(123456, 0x4D);
    const Bytes mode2 = AsRawSectors(bytes, 24);
    mdf.insert(mdf.end(), mode2.begin(), mode2.end());
    const std::pair<std::string, Bytes> wrapped[] = {
        {"mode1.bin", mode1}, {"mode2.bin", mode2}, {"header.iso", BehindHeader(bytes, 307200)},
        {"header.nrg", nrg},  {"header.mdf", mdf},
    };
    for (const auto& [name, content] : wrapped) {
        SCOPED_TRACE(name);
        const TempDir scratch;
        const std::string path = scratch.Write(name, content);
        const CliResult listed = RunCli({"ls", "-R", path});
        ASSERT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out, plain.out);
        const std::string kind = name.ends_with(".iso")   ? "iso"
                                 : name.ends_with(".bin") ? "bin"
                                                          : "cif";
        EXPECT_NE(RunCli({"info", path}).out.find("container: " + kind + "\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Makers, PeerImages, ::testing::ValuesIn(kRecipes), [](const auto& recipe) {
    std::string name = recipe.param.name;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

}  // namespace
}  // namespace nerit::test
