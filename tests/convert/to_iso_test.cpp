// Conversion to ISO: BIN images round trip and match bchunk's and iat's extraction, Mode 1 and
// Mode 2 Form 1; containers of every layout (raw or plain sectors, behind headers) convert
// through the stride container; the source is only ever read.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/iso9660.h"
#include "platform/unique_fd.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/temp_dir.h"
#include "writer/conversion_to_iso.h"
#include "writer/convert_unit.h"
#include "writer/iso_to_bin.h"

namespace nerit::test {
namespace {

// Where the user data starts in each raw sector for Mode 2 Form 1 images built with AsRawSectors;
// the Mode 1 images in this file pass 16 instead, the length of the sync and header.
constexpr std::uint32_t kMode2Form1DataOffset = 24;

// True when stat succeeds on any kind of file; used to prove that a refused conversion left no
// destination behind.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// What every conversion of `image` to ISO must give: a zero system area, then the volume.
Bytes ExpectedIso(const Bytes& image) {
    // Same length as the image, with the first iso::kSystemAreaBytes left zero whatever the source
    // holds there and every later byte copied unchanged.
    Bytes expected(image.size(), 0);
    std::copy(image.begin() + iso::kSystemAreaBytes, image.end(),
              expected.begin() + iso::kSystemAreaBytes);
    return expected;
}

// Drops the system area so the outputs of other tools are compared only from sector 16 on;
// anything shorter than the system area becomes empty.
Bytes FromSector16(const Bytes& bytes) {
    return bytes.size() < iso::kSystemAreaBytes
               ? Bytes{}
               : Bytes(bytes.begin() + iso::kSystemAreaBytes, bytes.end());
}

// VolumeImage(n) gives n sectors of iso::kSectorSize bytes (see the 30-sector case below), so the
// round trip must give back exactly 1200 sectors.
TEST(BinToIso, RoundTripGivesTheVolumeBackBehindAZeroSystemArea) {
    const TempDir dir;
    const Bytes image = VolumeImage(1200);
    const std::string source = dir.Write("a.iso", image);
    ASSERT_EQ(RunWorker(ConvertIsoToBin, source, dir.File("a.bin")), Outcome());
    ASSERT_EQ(RunWorker(ConvertBinToIso, dir.File("a.bin"), dir.File("back.iso")), Outcome());
    EXPECT_TRUE(ReadAll(dir.File("back.iso")) == ExpectedIso(image));
}

TEST(BinToIso, RoundTripOfARealVolume) {
    // An ASSERT, not a skip: the test fails when genisoimage is not installed.
    ASSERT_TRUE(ToolsInstalled({"genisoimage"}));
    const TempDir dir;
    ASSERT_TRUE(MakeGenisoimageVolume(dir.File("tree"), dir.File("a.iso")));
    ASSERT_EQ(RunWorker(ConvertIsoToBin, dir.File("a.iso"), dir.File("a.bin")), Outcome());
    ASSERT_EQ(RunWorker(ConvertBinToIso, dir.File("a.bin"), dir.File("back.iso")), Outcome());
    // Whatever genisoimage put in its system area is expected back as zeros, as for any other
    // source.
    EXPECT_TRUE(ReadAll(dir.File("back.iso")) == ExpectedIso(ReadAll(dir.File("a.iso"))));
}

struct PeerCase {
    const char* name;
    // Track type written into the cue sheet that bchunk reads.
    const char* cueMode;
    bool oursMakesTheBin;  // else the raw sectors are built here, data at 24
};

class BinPeers : public ::testing::TestWithParam<PeerCase> {
  protected:
    // Builds everything the three tests compare: a 700-sector volume, then a.bin made either by
    // ConvertIsoToBin (Mode 1) or by AsRawSectors with data at 24 (Mode 2 Form 1), then a
    // one-track cue sheet and ours.iso converted from that same a.bin.
    void SetUp() override {
        ASSERT_TRUE(ToolsInstalled({"bchunk", "iat"}));
        image_ = VolumeImage(700);
        if (GetParam().oursMakesTheBin) {
            ASSERT_EQ(RunWorker(ConvertIsoToBin, dir_.Write("a.iso", image_), dir_.File("a.bin")),
                      Outcome());
        } else {
            dir_.Write("a.bin", AsRawSectors(image_, kMode2Form1DataOffset));
        }
        // A single track with INDEX 01 at 00:00:00 covers the whole bin, with CRLF line ends; the
        // cue names a.bin without a path, so bchunk must run from this directory.
        const std::string cue = std::string("FILE \"a.bin\" BINARY\r\n  TRACK 01 ") +
                                GetParam().cueMode + "\r\n    INDEX 01 00:00:00\r\n";
        dir_.Write("peer.cue", Bytes(cue.begin(), cue.end()));
        // Our conversion runs once here, so each test below only runs its peer tool or compares.
        ASSERT_EQ(RunWorker(ConvertBinToIso, dir_.File("a.bin"), dir_.File("ours.iso")), Outcome());
    }

    TempDir dir_;
    Bytes image_;
};

TEST_P(BinPeers, BchunkExtractsTheSameSectorsFrom16On) {
    const std::string in = "cd " + ShellQuote(dir_.Path()) + " && ";
    // The cd is needed because the cue names a.bin relatively; bchunk appends the track number to
    // the "bchunk" base name, which gives bchunk01.iso.
    ASSERT_TRUE(RunCommand(in + "bchunk a.bin peer.cue bchunk >/dev/null"));
    const Bytes peer = ReadAll(dir_.File("bchunk01.iso"));
    // One 2048-byte sector per raw sector: the extraction must have the original volume's length.
    EXPECT_EQ(peer.size(), image_.size());
    EXPECT_TRUE(FromSector16(peer) == FromSector16(ReadAll(dir_.File("ours.iso"))));
}

TEST_P(BinPeers, IatExtractsTheSameSectorsFrom16On) {
    // iat is given only the bin, with no cue sheet; its output and errors are discarded.
    ASSERT_TRUE(RunCommand("iat " + ShellQuote(dir_.File("a.bin")) + " " +
                           ShellQuote(dir_.File("iat.iso")) + " >/dev/null 2>&1"));
    const Bytes peer = ReadAll(dir_.File("iat.iso"));
    EXPECT_EQ(peer.size(), image_.size());
    EXPECT_TRUE(FromSector16(peer) == FromSector16(ReadAll(dir_.File("ours.iso"))));
}

// Unlike the peer tests this compares from byte 0, so the zero system area is checked too.
TEST_P(BinPeers, OursIsTheVolumeBehindAZeroSystemArea) {
    EXPECT_TRUE(ReadAll(dir_.File("ours.iso")) == ExpectedIso(image_));
}

// The name lambda gives the instances the suffixes Mode1 and Mode2Form1 instead of numbers.
INSTANTIATE_TEST_SUITE_P(Modes, BinPeers,
                         ::testing::Values(PeerCase{"Mode1", "MODE1/2352", true},
                                           PeerCase{"Mode2Form1", "MODE2/2352", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Each source lacks a usable primary descriptor and must be refused with kNoSourceVolume before
// out.iso exists.
TEST(BinToIso, RefusesSourcesWithoutAPrimaryDescriptorBeforeCreatingTheDestination) {
    struct Case {
        const char* name;
        Bytes bytes;
        ResultCode result;
    };
    // In raw Mode 1 sectors the data of sector 16 starts 16 bytes in, so byte 16 * kRawSectorSize
    // + 16 is its descriptor type byte; making it supplementary leaves the first signature found
    // on a non-primary descriptor.
    Bytes supplementaryFirst = AsRawSectors(VolumeImage(40), 16);
    supplementaryFirst[std::size_t{16} * iso::kRawSectorSize + 16] = iso::kVdTypeSupplementary;
    // The first case is 40 raw sectors of 0x20 with no signature at all; the third is an empty
    // file.
    const Case cases[] = {
        {"no signature", Bytes(iso::kRawSectorSize * 40, 0x20), ResultCode::kNoSourceVolume},
        {"first signature not primary", supplementaryFirst, ResultCode::kNoSourceVolume},
        {"empty", Bytes{}, ResultCode::kNoSourceVolume},
    };
    for (const Case& c : cases) {
        // A fresh directory per case, so the Exists check sees only this case's destination.
        const TempDir dir;
        const std::string source = dir.Write("in.bin", c.bytes);
        EXPECT_EQ(RunWorker(ConvertBinToIso, source, dir.File("out.iso")), Outcome(c.result))
            << c.name;
        EXPECT_FALSE(Exists(dir.File("out.iso"))) << c.name;
    }
}

TEST(BinToIso, FindsADescriptorWhoseSignatureCrossesTwoReads) {
    const TempDir dir;
    // The type byte is the last of one 2352-byte block, "CD001" begins the next.
    Bytes raw(iso::kRawSectorSize * 20, 0);
    // With 2352-byte sectors this is byte 39983 (17 × 2352 − 1), the last of the block starting at
    // 37632, and CD001 fills bytes 39984 to 39988 of the next block.
    const std::size_t type = iso::kRawSectorSize * 17 - 1;
    raw[type] = iso::kVdTypePrimary;
    const std::string id = "CD001";
    std::copy(id.begin(), id.end(), raw.begin() + static_cast<std::ptrdiff_t>(type + 1));
    const std::string source = dir.Write("odd.bin", raw);
    // Success shows the search joins the two reads; the output's sector 16 then starts with that
    // type byte and signature.
    ASSERT_EQ(RunWorker(ConvertBinToIso, source, dir.File("out.iso")), Outcome());
    const Bytes iso = ReadAll(dir.File("out.iso"));
    // Guards the reads below, which go up to byte iso::kSystemAreaBytes + 5.
    ASSERT_GT(iso.size(), iso::kSystemAreaBytes + 6);
    EXPECT_EQ(iso[iso::kSystemAreaBytes], iso::kVdTypePrimary);
    EXPECT_EQ(std::string(iso.begin() + iso::kSystemAreaBytes + 1,
                          iso.begin() + iso::kSystemAreaBytes + 6),
              "CD001");
}

TEST(BinToIso, RefusesAMissingSourceAndTheSourceAsDestination) {
    const TempDir dir;
    const Bytes raw = AsRawSectors(VolumeImage(40), 16);
    const std::string source = dir.Write("in.bin", raw);
    // The source as its own destination is refused with kNotImageFile, and the next check proves
    // the file kept every byte; a missing source gives the same code.
    EXPECT_EQ(RunWorker(ConvertBinToIso, source, source), Outcome(ResultCode::kNotImageFile));
    EXPECT_TRUE(ReadAll(source) == raw);
    EXPECT_EQ(RunWorker(ConvertBinToIso, dir.File("missing.bin"), dir.File("x.iso")),
              Outcome(ResultCode::kNotImageFile));
}

TEST(BinToIso, ALastRawSectorCutShortKeepsItsDataFilledUpWithZeros) {
    const TempDir dir;
    const Bytes image = VolumeImage(40);
    Bytes raw = AsRawSectors(image, 16);
    // Worked: the last raw sector keeps its 16-byte prefix and 1000 bytes of data, losing the
    // other 1048 data bytes and everything after the data.
    raw.resize(raw.size() - iso::kRawSectorSize + 16 + 1000);
    const std::string source = dir.Write("cut.bin", raw);
    ASSERT_EQ(RunWorker(ConvertBinToIso, source, dir.File("out.iso")), Outcome());
    Bytes expected = ExpectedIso(image);
    // The output keeps its full length of 40 sectors; only the last 1048 bytes (2048 − 1000)
    // become zero.
    std::fill(expected.end() - iso::kSectorSize + 1000, expected.end(), 0);
    EXPECT_TRUE(ReadAll(dir.File("out.iso")) == expected);
}

// One file layout: fileName gives the extension the converter sees, and wrap turns the plain
// volume into the file's bytes.
struct ContainerCase {
    const char* name;
    const char* fileName;
    Bytes (*wrap)(const Bytes& image);
};

const ContainerCase kContainers[] = {
    {"nrg raw Mode 1 behind a header", "a.nrg",
     [](const Bytes& image) {
         Bytes file(307, 0xAB);
         const Bytes raw = AsRawSectors(image, 16);
         file.insert(file.end(), raw.begin(), raw.end());
         return file;
     }},
    {"mdf raw Mode 2 Form 1", "a.mdf",
     [](const Bytes& image) { return AsRawSectors(image, kMode2Form1DataOffset); }},
    {"cif plain sectors behind a header", "a.cif",
     [](const Bytes& image) { return BehindHeader(image, 1000); }},
    {"no extension, plain sectors", "plain", [](const Bytes& image) { return image; }},
    {"iso behind a header", "a.iso", [](const Bytes& image) { return BehindHeader(image, 4096); }},
    {"bin raw Mode 1", "a.bin", [](const Bytes& image) { return AsRawSectors(image, 16); }},
};

// Whether the file was opened for writing or changed while watched.
class WriteWatch {
  public:
    // A non-blocking inotify instance watching for a close after writing, any change of content
    // and any change of attributes; events count only from construction on.
    explicit WriteWatch(const std::string& path)
        : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(watch_.Get(), path.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB);
    }
    // With IN_NONBLOCK a read with nothing queued fails at once instead of waiting, so only a
    // queued event gives a positive count.
    bool Written() const {
        std::array<char, 4096> events{};
        return ::read(watch_.Get(), events.data(), events.size()) > 0;
    }

  private:
    // Owns the inotify descriptor; closing it ends the watch.
    UniqueFd watch_;
};

TEST(AnyToIso, EveryContainerLayoutConvertsFromAReadOnlySourceThatStaysUntouched) {
    const Bytes image = VolumeImage(300);
    for (const ContainerCase& c : kContainers) {
        const TempDir dir;
        const std::string source = dir.Write(c.fileName, c.wrap(image));
        // Read-only mode makes any attempt to open the source for writing fail, on top of the
        // event watch.
        ASSERT_EQ(::chmod(source.c_str(), 0444), 0);
        // The watch starts after chmod, so the IN_ATTRIB event of that chmod is not counted
        // against the conversion.
        const WriteWatch watch(source);
        EXPECT_EQ(RunWorker(ConvertAnyToIso, source, dir.File("out.iso")), Outcome()) << c.name;
        EXPECT_TRUE(ReadAll(dir.File("out.iso")) == ExpectedIso(image)) << c.name;
        EXPECT_FALSE(watch.Written()) << c.name;
    }
}

TEST(AnyToIso, ALogicalLengthShortOfAWholeSectorIsFilledUpWithZeros) {
    for (const char* name : {"a.iso", "a.nrg"}) {
        const TempDir dir;
        Bytes image = VolumeImage(30);
        // 100 bytes of 0x5A past 30 whole sectors make a logical length that ends inside sector
        // 31.
        image.insert(image.end(), 100, 0x5A);
        const std::string source = dir.Write(name, BehindHeader(image, 512));
        ASSERT_EQ(RunWorker(ConvertAnyToIso, source, dir.File("out.iso")), Outcome()) << name;
        Bytes expected = ExpectedIso(image);
        // Worked: 30 × 2048 + 100 bytes go in and 31 × 2048 = 63488 come out, the last sector
        // holding the 100 bytes of 0x5A and 1948 zeros.
        expected.resize(std::size_t{31} * iso::kSectorSize, 0);
        EXPECT_TRUE(ReadAll(dir.File("out.iso")) == expected) << name;
    }
}

TEST(AnyToIso, RefusesUnrecognisedOrMissingSourcesAndTheSourceAsDestination) {
    const TempDir dir;
    ImageBuilder lone(17);  // a primary descriptor and nothing after it to measure a stride by
    lone.Primary(16, "LONE", SelfRecord(16));
    const std::string single = dir.Write("one.nrg", lone.Image());
    // 100000 bytes of 0x33 hold no descriptor signature at any offset.
    const std::string noise = dir.Write("noise.mdf", Bytes(100000, 0x33));
    // The three refused sources share one directory; out.iso is checked after each, so any of them
    // creating it fails the test.
    for (const std::string& source : {single, noise, dir.File("missing.nrg")}) {
        EXPECT_EQ(RunWorker(ConvertAnyToIso, source, dir.File("out.iso")),
                  Outcome(ResultCode::kNotImageFile))
            << source;
        EXPECT_FALSE(Exists(dir.File("out.iso"))) << source;
    }
    const Bytes plain = VolumeImage(40);
    const std::string source = dir.Write("same.iso", plain);
    EXPECT_EQ(RunWorker(ConvertAnyToIso, source, source), Outcome(ResultCode::kNotImageFile));
    EXPECT_TRUE(ReadAll(source) == plain);
}

TEST(AnyToIso, ACancelLeavesTheWholeSectorsWritten) {
    const TempDir dir;
    // Three conversion units, so the cancelled run stops with whole units still left to write.
    const std::string source =
        dir.Write("a.nrg", AsRawSectors(VolumeImage(3 * kConvertUnitSectors), 16));
    // With the last argument 1 the run ends cancelled; the output then holds exactly one unit of
    // whole 2048-byte sectors and no partial sector.
    EXPECT_TRUE(RunWorker(ConvertAnyToIso, source, dir.File("out.iso"), 1).Cancelled());
    EXPECT_EQ(ReadAll(dir.File("out.iso")).size(),
              std::size_t{kConvertUnitSectors} * iso::kSectorSize);
}

}  // namespace
}  // namespace nerit::test
