// ISO to BIN: every raw sector judged by the independent ECMA-130 checker, the header and
// addresses at their exact offsets, refused sources, a cancel part way, and the cue sheet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "core/cd_parity.h"
#include "core/cd_sector_layout.h"
#include "core/iso9660.h"
#include "core/mode1_sector.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/temp_dir.h"
#include "writer/convert_unit.h"
#include "writer/cue_sheet.h"
#include "writer/iso_to_bin.h"

namespace nerit::test {
namespace {

// Sector 0 is addressed 00:02:00, which adds 150 frames; a minute is 60 × 75 = 4500 frames, so
// minute 1 starts at index 4500 − 150 = 4350.
constexpr std::uint32_t kLargeSectors = 5000;  // past minute 1 (index 4350)

bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The user data of each raw sector, back to back.
Bytes UserData(const Bytes& bin) {
    Bytes data;
    for (std::size_t at = 0; at + iso::kRawSectorSize <= bin.size(); at += iso::kRawSectorSize) {
        data.insert(data.end(), bin.begin() + static_cast<std::ptrdiff_t>(at + 16),
                    bin.begin() + static_cast<std::ptrdiff_t>(at + 16 + iso::kSectorSize));
    }
    return data;
}

// One conversion of a 5000-sector volume, shared by the tests that only look at it.
class LargeConversion : public ::testing::Test {
  protected:
    // Runs the conversion once for the whole suite. The outcome is stored rather than asserted
    // here, so a failure shows up in the test that checks it.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        source_ = new Bytes(VolumeImage(kLargeSectors));
        const std::string iso = dir_->Write("large.iso", *source_);
        outcome_ = RunWorker(ConvertIsoToBin, iso, dir_->File("large.bin"));
        bin_ = new Bytes(ReadAll(dir_->File("large.bin")));
    }
    // Frees what SetUpTestSuite allocated, including the folder that holds both files.
    static void TearDownTestSuite() {
        delete bin_;
        delete source_;
        delete dir_;
    }

    // The three address bytes (minute, second, frame) follow the 12-byte sync.
    static std::array<std::uint8_t, 3> Address(std::size_t index) {
        const std::uint8_t* header = bin_->data() + index * iso::kRawSectorSize + 12;
        return {header[0], header[1], header[2]};
    }

    static inline TempDir* dir_ = nullptr;
    static inline Bytes* source_ = nullptr;
    static inline Bytes* bin_ = nullptr;
    static inline Outcome outcome_;
};

TEST_F(LargeConversion, CompletesWithEveryLogicalSectorAsUserData) {
    EXPECT_EQ(outcome_, Outcome());
    ASSERT_EQ(bin_->size(), std::size_t{kLargeSectors} * iso::kRawSectorSize);
    // The user data must equal the source byte for byte, noise-filled system area included.
    EXPECT_TRUE(UserData(*bin_) == *source_);
}

TEST_F(LargeConversion, SampledSectorsVerifyWithTheIndependentChecker) {
    // The expected count is the one the checker reports for this sampling step over 5000 sectors.
    const SectorCheck check = CheckRawSectors(dir_->File("large.bin"), "--every 61");
    EXPECT_EQ(check.status, 0) << check.report;
    EXPECT_EQ(check.summary, "83 sectors checked, 0 bad");
}

TEST_F(LargeConversion, FirstSectorBeginsWithSyncAndAddressZeroTwoZeroInModeOne) {
    // The 12-byte sync (00, ten FF, 00) comes first, then the address 00 02 00 and mode byte 01.
    const std::array<std::uint8_t, 16> expected = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x01};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bin_->begin()));
}

TEST_F(LargeConversion, AddressesCountFramesSecondsAndMinutesInBcd) {
    struct Case {
        std::size_t index;
        std::array<std::uint8_t, 3> address;
    };
    // Sector indexes are offset by 150 frames, and there are 75 frames per second. For example,
    // 4999 + 150 = 5149 frames, which is 68 s 49 f, or 01:08:49.
    const Case cases[] = {
        {1, {0x00, 0x02, 0x01}},    {9, {0x00, 0x02, 0x09}},    {10, {0x00, 0x02, 0x10}},
        {74, {0x00, 0x02, 0x74}},   {75, {0x00, 0x03, 0x00}},   {4349, {0x00, 0x59, 0x74}},
        {4350, {0x01, 0x00, 0x00}}, {4999, {0x01, 0x08, 0x49}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Address(c.index), c.address) << "sector " << c.index;
    }
}

TEST(IsoToBin, WholeOutputOfARealVolumeVerifiesWithTheIndependentChecker) {
    // Without genisoimage the test fails rather than skips.
    ASSERT_TRUE(ToolsInstalled({"genisoimage"}));
    const TempDir dir;
    ASSERT_TRUE(MakeGenisoimageVolume(dir.File("tree"), dir.File("a.iso")));
    ASSERT_EQ(RunWorker(ConvertIsoToBin, dir.File("a.iso"), dir.File("a.bin")), Outcome());
    // The sector count comes from the ISO size divided by 2048; the checker must pass every one of
    // those sectors.
    const std::size_t sectors = ReadAll(dir.File("a.iso")).size() / iso::kSectorSize;
    const SectorCheck check = CheckRawSectors(dir.File("a.bin"));
    EXPECT_EQ(check.status, 0) << check.report;
    EXPECT_EQ(check.summary, std::to_string(sectors) + " sectors checked, 0 bad");
}

// The processor runs only the widest build of the parity; every other build it can run is
// held to the same checker here, and all must agree byte for byte.
TEST(CdParity, EveryBuildThisProcessorRunsWritesSectorsTheIndependentCheckerAccepts) {
    // A reference is encoded once. Each parity build then recomputes P and Q on a copy, and must
    // match the reference byte for byte and satisfy the checker.
    const TempDir dir;
    constexpr std::size_t kSectors = 300;
    Bytes sectors(kSectors * iso::kRawSectorSize);
    std::uint32_t state = 12345;
    CdAddress address;
    for (std::size_t i = 0; i < kSectors; ++i) {
        const std::span<std::uint8_t, iso::kRawSectorSize> sector(
            sectors.data() + i * iso::kRawSectorSize, iso::kRawSectorSize);
        // All zeros, all ones, then noise.
        for (std::size_t at = cd::kUserDataOffset; at < cd::kEdcOffset; ++at) {
            state = state * 1103515245U + 12345U;
            sector[at] = i == 0 ? 0x00 : i == 1 ? 0xFF : static_cast<std::uint8_t>(state >> 24U);
        }
        // The reference is encoded with whichever build EncodeMode1Sector itself uses.
        EncodeMode1Sector(sector, address);
        address.Advance();
    }
    const Bytes expected = sectors;
    for (const CdParityImplementation& build : CdParityImplementations()) {
        Bytes encoded = expected;
        for (std::size_t i = 0; i < kSectors; ++i) {
            // P and Q lie back to back, so one fill from the P offset clears both. The build must
            // then regenerate all of them, while the header and EDC stay from the reference.
            std::fill_n(encoded.begin() + static_cast<std::ptrdiff_t>(i * iso::kRawSectorSize +
                                                                      cd::kPParityOffset),
                        cd::kPParityLength + cd::kQParityLength, 0);
            build.compute(std::span<std::uint8_t, iso::kRawSectorSize>(
                encoded.data() + i * iso::kRawSectorSize, iso::kRawSectorSize));
        }
        const std::string path = dir.Write(std::string(build.name) + ".bin", encoded);
        const SectorCheck check = CheckRawSectors(path);
        EXPECT_EQ(check.summary, "300 sectors checked, 0 bad") << build.name << check.report;
        EXPECT_TRUE(encoded == expected) << build.name;
    }
}

TEST(IsoToBin, RefusesSourcesThatAreNoVolumeWithoutCreatingTheDestination) {
    struct Case {
        const char* name;
        Bytes bytes;
        ResultCode result;
    };
    // The type byte of the descriptor at sector 16 is set to supplementary, so no primary
    // descriptor is there.
    Bytes notPrimary = VolumeImage(40);
    notPrimary[iso::kSystemAreaBytes] = iso::kVdTypeSupplementary;
    // One byte past 20 sectors leaves a size that is not a whole number of sectors.
    Bytes unaligned = VolumeImage(20);
    unaligned.push_back(0);
    // Every case, whether empty, misaligned or lacking a primary descriptor, reports
    // kImageTooSmall.
    const Case cases[] = {
        {"only the system area", Bytes(iso::kSystemAreaBytes, 0), ResultCode::kImageTooSmall},
        {"20 sectors and a byte", unaligned, ResultCode::kImageTooSmall},
        {"no descriptor at 16", Bytes(std::size_t{40} * iso::kSectorSize, 0),
         ResultCode::kImageTooSmall},
        {"another descriptor at 16", notPrimary, ResultCode::kImageTooSmall},
        {"empty", Bytes{}, ResultCode::kImageTooSmall},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string source = dir.Write("in.iso", c.bytes);
        const Outcome outcome = RunWorker(ConvertIsoToBin, source, dir.File("out.bin"));
        EXPECT_EQ(outcome, Outcome(c.result)) << c.name;
        // A refused source must leave no destination behind.
        EXPECT_FALSE(Exists(dir.File("out.bin"))) << c.name;
    }
}

TEST(IsoToBin, RefusesAMissingSourceAndDestinationsItCannotWriteBesideItsCueSheet) {
    const TempDir dir;
    const std::string source = dir.Write("in.iso", VolumeImage(40));
    // Each destination is refused with kNotImageFile. For out.cue, the cue sheet path would equal
    // the destination itself.
    const std::string cases[] = {
        dir.File("in.iso"),          // the source itself
        dir.File("out.cue"),         // the destination would be its own cue sheet
        dir.File("say \"hi\".bin"),  // a name the cue sheet cannot quote
        dir.File("no/such/folder.bin"),
    };
    for (const std::string& destination : cases) {
        EXPECT_EQ(RunWorker(ConvertIsoToBin, source, destination),
                  Outcome(ResultCode::kNotImageFile))
            << destination;
    }
    // The source must be unchanged even when it was offered as its own destination.
    EXPECT_EQ(ReadAll(source), VolumeImage(40));
    EXPECT_FALSE(Exists(dir.File("say \"hi\".bin")));
    // A source that does not exist gets the same result.
    EXPECT_EQ(RunWorker(ConvertIsoToBin, dir.File("missing.iso"), dir.File("x.bin")),
              Outcome(ResultCode::kNotImageFile));
}

TEST(IsoToBin, ACancelLeavesWholeVerifiedSectorsAndNoCueSheet) {
    const TempDir dir;
    // With three units and a cancel at the first progress, the work stops after one unit. The file
    // holds exactly that unit, and no cue sheet is written.
    const std::string source = dir.Write("in.iso", VolumeImage(3 * kConvertUnitSectors));
    const Outcome outcome = RunWorker(ConvertIsoToBin, source, dir.File("part.bin"), 1);
    EXPECT_TRUE(outcome.Cancelled());
    const Bytes bin = ReadAll(dir.File("part.bin"));
    EXPECT_EQ(bin.size(), std::size_t{kConvertUnitSectors} * iso::kRawSectorSize);
    EXPECT_FALSE(Exists(dir.File("part.cue")));
    // The sectors left behind must still pass the checker on a sample.
    const SectorCheck check = CheckRawSectors(dir.File("part.bin"), "--every 50");
    EXPECT_EQ(check.status, 0) << check.report;
}

TEST(IsoToBin, CueSheetNamesTheBinByItsFileNameBesideIt) {
    const TempDir dir;
    // The folder is made first, since a destination in a missing folder is refused.
    std::filesystem::create_directory(dir.File("out"));
    const std::string source = dir.Write("in.iso", VolumeImage(40));
    ASSERT_EQ(RunWorker(ConvertIsoToBin, source, dir.File("out/disc.image.bin")), Outcome());
    // The cue sheet takes the bin's path with .cue in place of .bin. It names the bin by its file
    // name alone, with CRLF line ends.
    const Bytes cue = ReadAll(dir.File("out/disc.image.cue"));
    EXPECT_EQ(std::string(cue.begin(), cue.end()),
              "FILE \"disc.image.bin\" BINARY\r\n"
              "  TRACK 01 MODE1/2352\r\n"
              "    INDEX 01 00:00:00\r\n");
}

TEST(CueSheet, PathReplacesTheFileNamesExtension) {
    // Only the last extension is replaced. A dot in a folder name is not an extension, a name
    // without one gets .cue appended, and a trailing dot is replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"out/disc.image.bin", "out/disc.image.cue"}, {"disc.BIN", "disc.cue"},
        {"my.dir/disc", "my.dir/disc.cue"},           {"disc", "disc.cue"},
        {"/abs/path/x.", "/abs/path/x.cue"},
    };
    for (const auto& [bin, cue] : cases) {
        EXPECT_EQ(CueSheetPath(bin), cue) << bin;
    }
}

}  // namespace
}  // namespace nerit::test
