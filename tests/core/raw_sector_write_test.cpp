// Writes into raw sectors through the containers: afterwards the independent checker finds every
// sector of the file whole and valid for its kind, the logical stream holds what was written,
// Mode 2 sectors keep their Form 1 subheaders, layouts that cannot be encoded are not opened
// for writing, and nothing reaches the data behind a Nero image's sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/cd_sector_layout.h"
#include "core/image_containers.h"
#include "core/iso9660.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/raw_sector_images.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::Bytes;

// Logical sectors in the patterned volume behind the first and the Mode 2 tests; the checker
// summaries they expect are built from it.
constexpr std::uint32_t kSectors = 100;
// Sector 0 of the Mode 1 fixtures lies at 00:04:00, not where a track usually starts, so that
// new sectors show they count on from the file's own addresses.
constexpr std::uint32_t kMode1FirstFrame = 300;

// A volume whose sectors after the root each hold bytes of their own.
Bytes PatternedVolume(std::uint32_t sectors) {
    // Keeps the plain volume's contents up to and including the root, so the volume stays
    // readable, and overwrites every later byte with a pattern of offset and sector number. For a
    // byte past the root at offset 40965, in sector 20 of 2048-byte sectors, that is (40965 × 7 +
    // 20) mod 256 = 55.
    Bytes image = test::PlainImage({}, sectors).Image();
    for (std::size_t at = std::size_t{test::kRootSector + 1} * iso::kSectorSize; at < image.size();
         ++at) {
        image[at] = static_cast<std::uint8_t>(at * 7 + at / iso::kSectorSize);
    }
    return image;
}

// A path that cannot be opened gives an empty result rather than an error, so callers see it as a
// size or content mismatch.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// true gives the BIN container; false gives the CIF container, which the "nrg" and Nero-image
// cases go through.
std::unique_ptr<SectorMappedFile> Container(bool bin) {
    if (bin) {
        return std::make_unique<NeritBINFile>();
    }
    return std::make_unique<NeritCIFFile>();
}

// The whole logical stream a container delivers.
Bytes ReadStream(SectorMappedFile& file) {
    // The length comes from Tell at the end; the rewind is needed because Read continues from the
    // current position.
    file.Seek(0, kSeekFromEnd);
    Bytes stream(file.Tell());
    file.Seek(0, kSeekFromStart);
    // Shrinking to the count Read returns shows a short read as a shorter stream rather than
    // trailing zeros.
    stream.resize(file.Read(stream.data(), static_cast<std::uint32_t>(stream.size())));
    return stream;
}

// The options are command-line style, such as "--mode 1"; callers compare the summary and print
// the report.
test::SectorCheck Check(const std::string& path, const std::string& options) {
    return test::CheckRawSectors(path, options);
}

// One fixture: a trace label, the file's bytes, which container opens it, the checker options
// describing its sectors, and the header length CheckSectors strips.
struct RawCase {
    const char* label;
    Bytes file;
    bool bin;
    std::string checkOptions;
    std::size_t header = 0;  // bytes in front of the sectors
};

// Raw sectors behind a header whose length is no multiple of theirs.
constexpr std::size_t kOddHeader = 1001;

// The header is 0xAB bytes, so sector n begins at 1001 + n × 2352. Since 1001 is no multiple of
// 2352, sectors lie off any grid counted from byte 0.
Bytes BehindOddHeader(const Bytes& raw) {
    Bytes file(kOddHeader + raw.size(), 0xAB);
    std::copy(raw.begin(), raw.end(), file.begin() + kOddHeader);
    return file;
}

// Frame 300 is what "--first-msf 00:04:00" names: 4 seconds × 75 frames. The Mode 2 Form 1 case
// uses the helper's default addresses, so its options give only the mode.
std::vector<RawCase> RawCases() {
    const Bytes volume = PatternedVolume(kSectors);
    const Bytes mode1 = test::Mode1Sectors(volume, kMode1FirstFrame);
    const std::string mode1Options = "--mode 1 --first-msf 00:04:00";
    return {
        {"bin mode 1", mode1, true, mode1Options},
        {"nrg mode 1", mode1, false, mode1Options},
        {"bin mode 1 behind a header", BehindOddHeader(mode1), true, mode1Options, kOddHeader},
        {"bin mode 2 form 1", test::Mode2Form1Sectors(volume), true, "--mode 2"},
    };
}

// The checker over the sectors of the file, its header left out.
test::SectorCheck CheckSectors(const test::TempDir& dir, const RawCase& c) {
    // Always reads the file named "image" and overwrites the previous "sectors" copy, so the
    // header is never judged as sector data.
    const Bytes file = FileBytes(dir.File("image"));
    const std::string sectors = dir.Write("sectors", std::span(file).subspan(c.header));
    return Check(sectors, c.checkOptions);
}

// Position and length count bytes of the logical 2048-byte user-data stream, not offsets in the
// raw file.
struct LogicalWrite {
    const char* label;
    std::uint64_t position;
    std::uint32_t length;
};

// Inside one sector; whole sectors; across the old end and the writer's batches; and a short
// write far past the new end, which leaves a gap behind it.
constexpr LogicalWrite kWrites[] = {
    {"inside a sector", 20 * iso::kSectorSize + 300, 100},
    {"whole sectors", 30 * iso::kSectorSize, 4 * iso::kSectorSize},
    {"across the end", 90 * iso::kSectorSize + 1000, 300 * iso::kSectorSize},
    {"past a gap", 420 * iso::kSectorSize + 7, 10},
};

TEST(RawSectorWrites, EverySectorOfTheFileStaysWholeAndValid) {
    // All four writes go through one open file in order, so later writes run over sectors the
    // earlier ones created.
    for (const RawCase& c : RawCases()) {
        SCOPED_TRACE(c.label);
        const test::TempDir dir;
        const std::string path = dir.Write("image", c.file);
        // The untouched fixture must pass first, so a later failure comes from the writes.
        ASSERT_EQ(CheckSectors(dir, c).summary,
                  std::to_string(kSectors) + " sectors checked, 0 bad")
            << "the fixture itself";
        auto file = Container(c.bin);
        ASSERT_TRUE(file->Open(path, "rb+"));
        Bytes expected = ReadStream(*file);
        // Whatever the fixture holds in its system area, the stream read back after the writes is
        // expected to show zeros there.
        std::fill_n(expected.begin(), iso::kSystemAreaBytes, 0);
        for (const LogicalWrite& write : kWrites) {
            SCOPED_TRACE(write.label);
            Bytes data(write.length);
            for (std::size_t i = 0; i < data.size(); ++i) {
                // Mixing in the position gives each write its own bytes: 0x80 ^ (i × 5 +
                // position), kept to 8 bits.
                data[i] = static_cast<std::uint8_t>(0x80 ^ (i * 5 + write.position));
            }
            // Growing the model zero-fills any gap: "past a gap" ends at 420 × 2048 + 17, far
            // beyond where "across the end" stops, 390 × 2048 + 1000, so everything between must
            // read back as zeros.
            expected.resize(std::max<std::size_t>(expected.size(), write.position + write.length));
            std::copy(data.begin(), data.end(),
                      expected.begin() + static_cast<std::ptrdiff_t>(write.position));
            file->Seek(static_cast<std::int64_t>(write.position), kSeekFromStart);
            ASSERT_EQ(file->Write(data.data(), write.length), write.length);
        }
        file->Close();

        // Up to the sector the last write ends in, everything is whole sectors.
        const std::uint64_t sectors = 421;
        // The last write ends inside sector 420, so sectors 0 to 420 make 421; behind the odd
        // header that is 1001 + 421 × 2352 = 991193 bytes.
        EXPECT_EQ(std::filesystem::file_size(path), c.header + sectors * iso::kRawSectorSize);
        const test::SectorCheck check = CheckSectors(dir, c);
        EXPECT_EQ(check.summary, std::to_string(sectors) + " sectors checked, 0 bad")
            << check.report;
        ASSERT_TRUE(file->Open(path, "rb"));
        // Reads come back in whole sectors, so the model is padded with zeros to the end of sector
        // 420: from 860177 to 862208 bytes.
        expected.resize(sectors * iso::kSectorSize);
        EXPECT_TRUE(ReadStream(*file) == expected);
    }
}

TEST(RawSectorWrites, ClosingPadsWholeSectorsCountedFromWhereTheyBegin) {
    constexpr std::uint32_t kVolume = 40;
    Bytes file = BehindOddHeader(test::Mode1Sectors(PatternedVolume(kVolume)));
    file.resize(file.size() + 100, 0x77);  // a last sector cut short
    const test::TempDir dir;
    const std::string path = dir.Write("image.bin", file);
    NeritBINFile bin;
    ASSERT_TRUE(bin.Open(path, "rb+"));
    const Bytes data(10, 0x42);
    // Byte 5 of sector 17 lies well inside the fixture, so any growth comes from completing the
    // cut-short sector.
    bin.Seek(17 * iso::kSectorSize + 5, kSeekFromStart);
    ASSERT_EQ(bin.Write(data.data(), 10), 10U);
    bin.Close();
    // The 100 stray bytes count as sector 40 and are padded to a whole raw sector counted from the
    // header: 1001 + 41 × 2352 = 97433. Rounding the 95181-byte file up from byte 0 would give
    // 96432 instead.
    EXPECT_EQ(std::filesystem::file_size(path), kOddHeader + (kVolume + 1) * iso::kRawSectorSize);
}

// The eight bytes at a sector's subheader offset hold the subheader and its repetition; sectors
// are counted from byte 0, so the file must have no header.
std::array<std::uint8_t, 8> Subheaders(const Bytes& raw, std::uint32_t sector) {
    std::array<std::uint8_t, 8> both{};
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(
                                  std::size_t{sector} * iso::kRawSectorSize + cd::kSubheaderOffset),
                both.size(), both.begin());
    return both;
}

// Places the subheader at 0 and again at kSubheaderLength, the two copies a Mode 2 sector stores.
std::array<std::uint8_t, 8> Twice(const cd::Subheader& subheader) {
    std::array<std::uint8_t, 8> both{};
    std::copy(subheader.begin(), subheader.end(), both.begin());
    std::copy(subheader.begin(), subheader.end(), both.begin() + cd::kSubheaderLength);
    return both;
}

TEST(RawSectorWrites, ModeTwoSectorsKeepTheirFormOneSubheaders) {
    constexpr std::uint32_t kForm2Sector = 40;
    // Every sector gets this non-default subheader from the callback, so kept subheaders can be
    // told from freshly written defaults.
    const cd::Subheader channelled = {1, 3, cd::kSubmodeData, 0};
    Bytes raw = test::Mode2Form1Sectors(PatternedVolume(kSectors),
                                        [&](std::uint32_t) { return channelled; });
    // Sector 40 becomes Form 2, inside the range the whole-sector write covers.
    test::MakeForm2(raw, kForm2Sector);
    const test::TempDir dir;
    const std::string path = dir.Write("image.bin", raw);
    ASSERT_EQ(Check(path, "--mode 2").summary, std::to_string(kSectors) + " sectors checked, 0 bad")
        << "the fixture";

    NeritBINFile file;
    ASSERT_TRUE(file.Open(path, "rb+"));
    // Whole sectors 38 to 41, the Form 2 one among them, then a part of a sector past the end.
    const Bytes data(4 * iso::kSectorSize, 0x3C);
    file.Seek(38 * iso::kSectorSize, kSeekFromStart);
    // 4 × 2048 bytes from logical byte 38 × 2048 cover sectors 38 to 41 exactly.
    ASSERT_EQ(file.Write(data.data(), 4 * iso::kSectorSize), 4 * iso::kSectorSize);
    file.Seek(kSectors * iso::kSectorSize + 10, kSeekFromStart);
    // Logical byte 100 × 2048 + 10 lies in sector 100, the first past the old end, so the file
    // grows by one sector.
    ASSERT_EQ(file.Write(data.data(), 10), 10U);
    file.Close();

    const Bytes after = FileBytes(path);
    struct Case {
        std::uint32_t sector;
        cd::Subheader subheader;
    };
    // The Form 1 sectors keep their own subheader; the former Form 2 sector and the new one are
    // expected to carry the default Form 1 data subheader.
    const Case cases[] = {
        {38, channelled},
        {41, channelled},
        {kForm2Sector, cd::kForm1DataSubheader},
        {kSectors, cd::kForm1DataSubheader},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Subheaders(after, c.sector), Twice(c.subheader)) << c.sector;
    }
    const test::SectorCheck check = Check(path, "--mode 2");
    EXPECT_EQ(check.summary, std::to_string(kSectors + 1) + " sectors checked, 0 bad")
        << check.report;
}

TEST(RawSectorWrites, ANewBinHoldsModeOneSectorsFromTheTrackStart) {
    const Bytes volume = PatternedVolume(40);
    const test::TempDir dir;
    const std::string path = dir.File("new.bin");
    NeritBINFile file;
    ASSERT_TRUE(file.Create(path));
    // Starting past the system area leaves the container to fill the sectors in front itself; the
    // comparison expects them as zeros.
    file.Seek(iso::kSystemAreaBytes, kSeekFromStart);
    const auto length = static_cast<std::uint32_t>(volume.size() - iso::kSystemAreaBytes);
    ASSERT_EQ(file.Write(volume.data() + iso::kSystemAreaBytes, length), length);
    file.Close();
    Bytes expected = volume;
    std::fill_n(expected.begin(), iso::kSystemAreaBytes, 0);
    // Mode1Sectors' default first address is where the sectors of a new file are expected to count
    // from.
    EXPECT_TRUE(FileBytes(path) == test::Mode1Sectors(expected));
    const test::SectorCheck check = Check(path, "--mode 1");
    EXPECT_EQ(check.summary, "40 sectors checked, 0 bad") << check.report;
}

// Bytes of a raw file with sector 16's header changed.
Bytes WithSixteenth(Bytes raw, std::size_t offset, std::uint8_t value) {
    // Sector 16 is where ISO 9660 volume descriptors begin; the bytes are taken by value, and one
    // header byte of that raw sector alone changes.
    raw[16 * iso::kRawSectorSize + offset] = value;
    return raw;
}

TEST(RawSectorWrites, LayoutsThatCannotBeEncodedAreOnlyRead) {
    const Bytes volume = PatternedVolume(40);
    const Bytes mode1 = test::Mode1Sectors(volume);
    struct Case {
        const char* label;
        Bytes file;
        bool bin;
    };
    // Each case spoils sector 16's header, apart from the first, whose sectors have no sync at
    // all. A second byte of 0x2A holds the nibble A, no decimal digit; a frame byte of 0x75 reads
    // as 75, past 74, the last frame of a second. The bin flag spreads the cases over both
    // containers.
    std::vector<Case> cases = {
        {"2336-byte mode 2 without sync", test::Mode2SectorsWithoutSync(volume), false},
        {"no sync in front of the user data", WithSixteenth(mode1, 5, 0x00), true},
        {"user data at 16 behind mode 2", WithSixteenth(mode1, cd::kModeOffset, cd::kMode2), true},
        {"user data at 24 behind mode 1",
         WithSixteenth(test::Mode2Form1Sectors(volume), cd::kModeOffset, cd::kMode1), true},
        {"mode 0", WithSixteenth(mode1, cd::kModeOffset, 0), true},
        {"address not in BCD", WithSixteenth(mode1, cd::kSecondOffset, 0x2A), false},
        {"seventy-five frames", WithSixteenth(mode1, cd::kFrameOffset, 0x75), true},
    };
    // The peer image joins only when present, so the test runs without it.
    const std::string peer = std::string(NERIT_PEER_DATA) + "/videocd.nrg";
    if (std::filesystem::exists(peer)) {
        cases.push_back({"a Video CD's Nero image", FileBytes(peer), false});
    }
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.Write("image", c.file);
        auto file = Container(c.bin);
        // A refused rb+ open must leave the object closed, so the rb open after it starts from
        // nothing.
        EXPECT_FALSE(file->Open(path, "rb+"));
        EXPECT_FALSE(file->IsOpen());
        ASSERT_TRUE(file->Open(path, "rb")) << "still read";
        EXPECT_EQ(file->SectorKind(), StoredSectorFormat::Kind::kUnwritable);
        file->Close();
        // Neither open, not even the refused writable one, may change the file.
        EXPECT_TRUE(FileBytes(path) == c.file);
    }
}

TEST(RawSectorWrites, WritesStopWhereANeroImagesChunkListBegins) {
    constexpr std::uint32_t kVolume = 40;
    const Bytes volume = PatternedVolume(kVolume);
    Bytes plain(volume.begin() + iso::kSystemAreaBytes, volume.end());
    struct Case {
        const char* label;
        Bytes sectors;
        StoredSectorFormat::Kind kind;
        bool newer;
    };
    const Case cases[] = {
        {"mode 1, NER5 footer", test::Mode1Sectors(volume), StoredSectorFormat::Kind::kMode1, true},
        {"mode 2 form 1, NERO footer", test::Mode2Form1Sectors(volume),
         StoredSectorFormat::Kind::kMode2Form1, false},
        {"plain sectors, NER5 footer", plain, StoredSectorFormat::Kind::kPlain, true},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The newer flag picks the footer kind the labels name.
        const Bytes image = test::WithNeroFooter(c.sectors, c.newer);
        const std::string path = dir.Write("image.nrg", image);
        NeritCIFFile file;
        ASSERT_TRUE(file.Open(path, "rb+"));
        EXPECT_EQ(file.SectorKind(), c.kind);
        // The chunk list starts right after the 40th sector, so the writable stream ends at 40 ×
        // 2048 = 81920 bytes.
        EXPECT_EQ(file.SectorLimit(), kVolume);
        const std::uint64_t end = std::uint64_t{kVolume} * iso::kSectorSize;
        // A range from 81820 that runs 100 bytes past that end is refused whole, not cut.
        EXPECT_FALSE(file.WritableRange(end - 100, 200).has_value());
        const Bytes data(300, 0x6D);
        file.Seek(static_cast<std::int64_t>(end - 300), kSeekFromStart);
        EXPECT_EQ(file.Write(data.data(), 300), 300U) << "the last sector";
        file.Seek(static_cast<std::int64_t>(end - 100), kSeekFromStart);
        // Write clips at the limit: of 300 bytes from 81820 only 100 fit, and a write starting at
        // the limit takes none.
        EXPECT_EQ(file.Write(data.data(), 300), 100U) << "up to the chunk list";
        EXPECT_EQ(file.Write(data.data(), 300), 0U) << "past it";
        file.Close();

        const Bytes after = FileBytes(path);
        // The size and every byte from the end of the sectors on, the footer and chunk list, must
        // stay as they were.
        ASSERT_EQ(after.size(), image.size()) << "nothing padded behind the footer";
        EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(c.sectors.size()),
                               after.end(),
                               image.begin() + static_cast<std::ptrdiff_t>(c.sectors.size())));
        ASSERT_TRUE(file.Open(path, "rb"));
        file.Seek(static_cast<std::int64_t>(end - 300), kSeekFromStart);
        Bytes tail(300);
        ASSERT_EQ(file.Read(tail.data(), 300), 300U);
        // Every data byte is 0x6D, so the two overlapping writes leave the last 300 bytes equal to
        // data.
        EXPECT_TRUE(tail == data);
        file.Close();
        // Plain sectors carry no raw headers to check; raw kinds are copied out without the footer
        // and checked with empty options.
        if (c.kind != StoredSectorFormat::Kind::kPlain) {
            const std::string sectors =
                dir.Write("sectors.bin", std::span(after).first(c.sectors.size()));
            const test::SectorCheck check = Check(sectors, "");
            EXPECT_EQ(check.summary, "40 sectors checked, 0 bad") << check.report;
        }
    }
}

TEST(RawSectorWrites, OnlyAFooterThatPointsInsideTheFileBoundsTheSectors) {
    const Bytes sectors = test::Mode1Sectors(PatternedVolume(40));
    Bytes pastTheEnd = test::WithNeroFooter(sectors, true);
    pastTheEnd[pastTheEnd.size() - 5] = 0x7F;  // an offset far beyond the file
    Bytes misspelt = test::WithNeroFooter(sectors, false);
    misspelt[misspelt.size() - 8] = 'M';
    const test::TempDir dir;
    // All three reuse one file name and must still open for writing, only without a sector limit:
    // no footer, a footer whose offset lies past the file, and one with a letter changed.
    for (const Bytes& image : {sectors, pastTheEnd, misspelt}) {
        NeritCIFFile file;
        ASSERT_TRUE(file.Open(dir.Write("image.nrg", image), "rb+"));
        EXPECT_FALSE(file.SectorLimit().has_value());
    }
}

}  // namespace
}  // namespace nerit
