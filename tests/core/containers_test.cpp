/*
 * Checks the three sector-mapped containers (ISO, BIN and CIF) against images built in memory and
 * written to a temporary directory. PatternedImage makes a volume in which every user-data byte
 * depends on its sector and offset, and Logical turns it into the exact stream a container must
 * deliver. test::AsRawSectors, BehindHeader and Behind wrap that volume in the file layouts the
 * containers must recognise. Each test builds a container through Make or NewContainerForName and
 * opens the file. It then compares the data offset and stride the container found, and its reads,
 * writes, seeks and sector-source reads, with that stream, using Mapped to predict where a logical
 * byte lies in the file.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cd_address.h"
#include "core/cd_sector_layout.h"
#include "core/image_containers.h"
#include "core/iso9660.h"
#include "core/mode1_sector.h"
#include "core/mode2_form1_sector.h"
#include "platform/plain_file.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::Bytes;

// Byte length of the logical area in front of sector 16. Every container delivers it as zeros and
// never writes it to the file.
constexpr std::uint64_t kSystemArea = iso::kSystemAreaBytes;
constexpr std::uint64_t kMiB = 1U << 20U;
// The reader looks for the first descriptor this many bytes at a time.
constexpr std::uint64_t kSearchRead = 64U << 10U;
// Offsets of the user data inside one raw sector of each mode. Added to kRawHeader, they give the
// DataOffset expected for raw files that start at raw sector 0.
constexpr std::uint32_t kMode1 = iso::kMode1UserDataOffset;
constexpr std::uint32_t kMode2 = iso::kMode2Form1UserDataOffset;
// Bytes that the 16 raw system-area sectors take up in a raw file, so raw sector 16 begins here.
constexpr std::uint64_t kRawHeader = 16 * iso::kRawSectorSize;

// Selects which container class Make builds and which label Name returns.
enum class Kind { kIso, kBin, kCif };

// Returns a fresh container that is not yet open. The trailing nullptr is reached only for a value
// outside the enum.
std::unique_ptr<SectorMappedFile> Make(Kind kind) {
    switch (kind) {
        case Kind::kIso:
            return std::make_unique<NeritISOFile>();
        case Kind::kBin:
            return std::make_unique<NeritBINFile>();
        case Kind::kCif:
            return std::make_unique<NeritCIFFile>();
    }
    return nullptr;
}

// Class name used for SCOPED_TRACE labels and to build the case labels in OpenCases.
const char* Name(Kind kind) {
    switch (kind) {
        case Kind::kIso:
            return "NeritISOFile";
        case Kind::kBin:
            return "NeritBINFile";
        case Kind::kCif:
            return "NeritCIFFile";
    }
    return "?";
}

// Every user-data byte depends on its sector and its offset, so data taken from a wrong
// place in the file shows. Consecutive bytes step by 7, so no run of them spells "CD001".
std::uint8_t PatternByte(std::uint64_t sector, std::uint64_t offset) {
    // The cast keeps the low eight bits, and the offset / 256 term adds one more every 256 bytes,
    // so the pattern does not repeat with period 256 inside a sector. For example, sector 18 gives
    // 234 at offset 0 and 241 at offset 1.
    return static_cast<std::uint8_t>(sector * 13 + offset * 7 + offset / 256);
}

// A volume of `sectors` logical sectors: a system area of 0xEE bytes that no read may
// deliver, the primary descriptor at 16, the terminator at 17, patterned sectors after.
Bytes PatternedImage(std::uint32_t sectors) {
    test::ImageBuilder image(sectors);
    image.Put(0, Bytes(kSystemArea, 0xEE));
    // Primary descriptor at sector 16, with its record built by SelfRecord(18).
    image.Primary(16, "PATTERN", test::SelfRecord(18));
    image.Terminator(17);
    Bytes sector(iso::kSectorSize);
    // Starts at 18 because sectors 16 and 17 already hold the two descriptors.
    for (std::uint32_t s = 18; s < sectors; ++s) {
        for (std::uint32_t i = 0; i < iso::kSectorSize; ++i) {
            sector[i] = PatternByte(s, i);
        }
        // Widened before multiplying, so the byte position is computed in 64 bits.
        image.Put(std::uint64_t{s} * iso::kSectorSize, sector);
    }
    return image.Image();
}

// What a container must deliver for the image: the volume with a zero system area.
Bytes Logical(const Bytes& image) {
    Bytes logical = image;
    // Whatever the file holds in front of sector 16, the containers read it back as zeros, so the
    // expected stream zeroes it too.
    std::fill_n(logical.begin(), kSystemArea, 0);
    return logical;
}

// Has no bounds check: from + length must lie within bytes.
Bytes Slice(const Bytes& bytes, std::uint64_t from, std::uint64_t length) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(length));
}

// Puts headerLength filler bytes of 0xAB in front of bytes, so the data start lands at an
// arbitrary file offset.
Bytes Behind(std::size_t headerLength, const Bytes& bytes) {
    Bytes all(headerLength + bytes.size(), 0xAB);
    std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(headerLength));
    return all;
}

// Cuts bytes to length. A larger length would instead extend it with zeros.
Bytes Truncated(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Equal byte strings; otherwise where they part, without printing megabytes.
testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want) {
    // The four-iterator mismatch stops at the end of the shorter string. A string that is a prefix
    // of the other is therefore reported with its own length as the first difference.
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (g == got.end() && w == want.end()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "lengths " << got.size() << " and " << want.size()
                                       << ", first difference at " << (g - got.begin());
}

// Reads the whole file in binary. A file that cannot be opened gives an empty result.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Seeks to position and reads length bytes into a buffer prefilled with 0x5A. It then shrinks the
// buffer to the count Read returned, so a short read shows as a shorter result. Tell must have
// advanced by exactly the bytes delivered.
Bytes ReadLogical(NeritFile& file, std::uint64_t position, std::uint32_t length) {
    EXPECT_EQ(file.Seek(static_cast<std::int64_t>(position), kSeekFromStart), 0);
    Bytes out(length, 0x5A);
    out.resize(file.Read(out.data(), length));
    EXPECT_EQ(file.Tell(), position + out.size());
    return out;
}

// Two bare descriptor headers `distance` bytes apart, the first a primary one.
Bytes TwoDescriptors(std::size_t distance) {
    // Leaves room for the terminator header at 5000 + distance and a full sector after it. The
    // first header starts at byte 5000.
    Bytes bytes(5000 + distance + iso::kSectorSize, 0);
    // ISO 9660 descriptor headers: the type byte (1 primary, 0xFF terminator), the standard
    // identifier and version 1.
    const Bytes primary = {1, 'C', 'D', '0', '0', '1', 1};
    const Bytes terminator = {0xFF, 'C', 'D', '0', '0', '1', 1};
    std::copy(primary.begin(), primary.end(), bytes.begin() + 5000);
    std::copy(terminator.begin(), terminator.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(5000 + distance));
    return bytes;
}

// Only a final extension of .iso or .bin, in any letter case, selects those classes. Anything else
// falls back to CIF: other extensions, no extension, a dot in a directory name, a bare trailing
// dot or a longer extension such as .isox.
TEST(ContainersTest, ChoiceByFileName) {
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"image.ISO", Kind::kIso},     {"a.Bin", Kind::kBin}, {"/tmp/x.iso.bin", Kind::kBin},
        {"x.cif", Kind::kCif},         {"x.nrg", Kind::kCif}, {"x.mdf", Kind::kCif},
        {"x.img", Kind::kCif},         {"image", Kind::kCif}, {"/my.dir/image", Kind::kCif},
        {"/my.iso/image", Kind::kCif}, {"x.", Kind::kCif},    {"x.isox", Kind::kCif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The container comes back unopened, and its class is compared only through KindName.
        const std::unique_ptr<SectorMappedFile> file = NewContainerForName(c.name);
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->IsOpen());
        EXPECT_EQ(file->KindName(), Make(c.kind)->KindName());
    }
}

// More than one gather of raw sectors, so long reads cross the container's read pieces.
constexpr std::uint32_t kSectors = 300;

// One file that a container either must refuse or must open. dataOffset is where logical sector 16
// begins in the file, and stride is the number of bytes from one sector to the next. When
// holdsImage is true, full read comparisons follow.
struct OpenCase {
    std::string label;
    Kind kind;
    Bytes file;
    std::optional<std::uint64_t> dataOffset = std::nullopt;  // none: rejected
    std::uint32_t stride = 0;
    bool holdsImage = false;  // the logical stream is PatternedImage(kSectors)
};

std::vector<OpenCase> OpenCases() {
    const Bytes plain = PatternedImage(kSectors);
    const Bytes mode1 = test::AsRawSectors(plain, kMode1);
    const Bytes mode2 = test::AsRawSectors(plain, kMode2);
    // Strides of plain and raw sectors. Every raw case expects kRaw and every plain case kPlain.
    const std::uint32_t kPlain = iso::kSectorSize;
    const std::uint32_t kRaw = iso::kRawSectorSize;
    // The table pins down the search limits. An ISO volume behind 1000 or kSearchRead - 3 bytes is
    // found, but not one behind 2 MiB. A raw file behind 5000001 bytes opens as BIN but is refused
    // as CIF. For bare headers, CIF takes the distance between the first two signatures as its
    // stride: headers at 5000 and 7352 give offset 5000 and stride 2352. A distance of 2353 is
    // refused, and so is a file cut at 7000, which leaves only the first header.
    std::vector<OpenCase> cases = {
        {"standard iso", Kind::kIso, plain, kSystemArea, kPlain, true},
        {"iso behind a header", Kind::kIso, test::BehindHeader(plain, 1000), 1000, kPlain, true},
        {"iso, signature across two search reads", Kind::kIso,
         test::BehindHeader(plain, kSearchRead - 3), kSearchRead - 3, kPlain, true},
        {"iso beyond the first MiB", Kind::kIso, test::BehindHeader(plain, 2 * kMiB)},
        {"bin mode 1", Kind::kBin, mode1, kRawHeader + kMode1, kRaw, true},
        {"bin mode 2 form 1", Kind::kBin, mode2, kRawHeader + kMode2, kRaw, true},
        {"bin far into the file", Kind::kBin, Behind(5000001, mode1), 5000001 + kRawHeader + kMode1,
         kRaw, true},
        {"cif mode 1", Kind::kCif, mode1, kRawHeader + kMode1, kRaw, true},
        {"cif mode 2 form 1", Kind::kCif, mode2, kRawHeader + kMode2, kRaw, true},
        {"cif of a plain iso", Kind::kCif, plain, kSystemArea, kPlain, true},
        {"cif behind a header", Kind::kCif, test::BehindHeader(plain, 1000), 1000, kPlain, true},
        {"cif beyond the first 4 MiB", Kind::kCif, Behind(5000001, mode1)},
        {"cif, descriptors 2352 apart", Kind::kCif, TwoDescriptors(2352), 5000, 2352},
        {"cif, descriptors 2353 apart", Kind::kCif, TwoDescriptors(2353)},
        {"cif, a single descriptor", Kind::kCif, Truncated(TwoDescriptors(2352), 7000)},
    };
    // A signature inside the first descriptor's own sector is not the next descriptor.
    Bytes inner = TwoDescriptors(2352);
    const Bytes signature = {'C', 'D', '0', '0', '1'};
    // Puts a signature 40 bytes into the first descriptor's sector. The stride must still come
    // from the real terminator at 5000 + 2352.
    std::copy(signature.begin(), signature.end(), inner.begin() + 5000 + 40);
    cases.push_back({"cif, signature inside the first descriptor", Kind::kCif, inner, 5000, 2352});

    // Wrong first signatures are refused by every layout, though a good one follows.
    test::ImageBuilder strayImage(40);
    // The first signature the search meets decides the outcome. Open must fail for a stray
    // signature at byte 5000 in the system area, for a supplementary descriptor at sector 16, and
    // for a signature at byte 0 with no type byte in front, even though a primary descriptor comes
    // later.
    strayImage.Put(5000, signature);  // behind a zero byte
    strayImage.Primary(16, "LATER", test::SelfRecord(18));
    test::ImageBuilder typeImage(40);
    typeImage.Descriptor(16, iso::kVdTypeSupplementary);
    typeImage.Primary(17, "LATER", test::SelfRecord(18));
    Bytes atStart = plain;
    // Overwrites the first bytes of the system area, so the signature sits at file offset 0.
    std::copy(signature.begin(), signature.end(), atStart.begin());
    for (const Kind kind : {Kind::kIso, Kind::kBin, Kind::kCif}) {
        const auto shaped = [&](const Bytes& image) {
            // ISO gets the plain image and the raw kinds get Mode 1 sectors, so the wrong
            // signature appears in the layout each container reads.
            return kind == Kind::kIso ? image : test::AsRawSectors(image, kMode1);
        };
        const std::string name = Name(kind);
        cases.push_back(
            {name + ", signature in the system area", kind, shaped(strayImage.Image())});
        cases.push_back({name + ", first descriptor not primary", kind, shaped(typeImage.Image())});
        cases.push_back({name + ", signature at offset 0", kind, atStart});
        // Zeros throughout: no signature at all.
        cases.push_back({name + ", no signature", kind, Bytes(100000, 0)});
    }
    return cases;
}

TEST(ContainersTest, OpenFindsSectorSixteenAndMapsUserData) {
    const test::TempDir dir;
    const Bytes logical = Logical(PatternedImage(kSectors));
    for (const OpenCase& c : OpenCases()) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.Write("image", c.file);
        const auto file = Make(c.kind);
        // A case opens exactly when it lists a data offset, and IsOpen must agree with the result
        // of Open.
        const bool opened = file->Open(path, "rb");
        ASSERT_EQ(opened, c.dataOffset.has_value());
        EXPECT_EQ(file->IsOpen(), opened);
        if (!opened) {
            continue;
        }
        EXPECT_EQ(file->DataOffset(), *c.dataOffset);
        EXPECT_EQ(file->Stride(), c.stride);
        // Every successful Open leaves the logical position at 0.
        EXPECT_EQ(file->Tell(), 0U);
        if (!c.holdsImage) {
            continue;
        }
        // The whole stream in one call, system area included; then a read that starts and
        // ends inside sectors; then one across the end of the system area.
        EXPECT_TRUE(SameBytes(ReadLogical(*file, 0, kSectors * iso::kSectorSize), logical));
        // 18 * 2048 + 1000 = 37864. A read of 4596 bytes ends at 42460, so it starts and ends
        // inside sectors and touches sectors 18 to 20.
        const std::uint64_t odd = 18 * iso::kSectorSize + 1000;
        EXPECT_TRUE(SameBytes(ReadLogical(*file, odd, 2 * iso::kSectorSize + 500),
                              Slice(logical, odd, 2 * iso::kSectorSize + 500)));
        // 30720 is the start of sector 15, the last system-area sector. The first 2048 bytes read
        // must be zeros and the next 2048 are sector 16.
        const Bytes straddle = ReadLogical(*file, 30720, 4096);
        EXPECT_TRUE(SameBytes(straddle, Slice(logical, 30720, 4096)));
        EXPECT_TRUE(std::all_of(straddle.begin(), straddle.begin() + 2048,
                                [](std::uint8_t b) { return b == 0; }));
    }
}

// Where a logical position lands in a file whose layout is known.
std::uint64_t Mapped(std::uint64_t position, std::uint64_t dataOffset, std::uint32_t stride) {
    // Counts sectors from sector 16, so position must not lie in the system area, or the unsigned
    // subtraction wraps. Example: 20 * 2048 + 100 lands at dataOffset + 4 * stride + 100.
    const std::uint64_t sector = position / iso::kSectorSize - iso::kSystemAreaSectors;
    return dataOffset + sector * stride + position % iso::kSectorSize;
}

// A raw sector a write touches is encoded whole again, at the address that counts on from the
// file's sector 16 (which AsRawSectors leaves at 00:00:00).
using Reencode = void (*)(std::span<std::uint8_t, iso::kRawSectorSize> sector, std::uint32_t index);

// Recomputes the whole raw sector after the test has patched its user data, so the expected file
// carries the same encoding a container writes. Sector 16 gets frame 0.
void ReencodeMode1(std::span<std::uint8_t, iso::kRawSectorSize> sector, std::uint32_t index) {
    EncodeMode1Sector(sector, CdAddress::AtFrame(index - iso::kSystemAreaSectors));
}

void ReencodeMode2(std::span<std::uint8_t, iso::kRawSectorSize> sector, std::uint32_t index) {
    // Same for Mode 2 Form 1, with a default subheader.
    EncodeMode2Form1Sector(sector, CdAddress::AtFrame(index - iso::kSystemAreaSectors),
                           cd::Subheader{});
}

TEST(ContainersTest, WritesReachOnlyUserDataFromSectorSixteenOn) {
    const Bytes plain = PatternedImage(40);
    struct Case {
        Kind kind;
        Bytes file;
        Reencode reencode;  // none: plain sectors
    };
    // Each class is tested against a different layout: plain ISO behind a 1000-byte header, BIN
    // with Mode 1 sectors and CIF with Mode 2 Form 1 sectors.
    const Case cases[] = {
        {Kind::kIso, test::BehindHeader(plain, 1000), nullptr},
        {Kind::kBin, test::AsRawSectors(plain, kMode1), ReencodeMode1},
        {Kind::kCif, test::AsRawSectors(plain, kMode2), ReencodeMode2},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        const std::string path = dir.Write("image", c.file);
        const auto file = Make(c.kind);
        // Opened for update, since writes must reach the file.
        ASSERT_TRUE(file->Open(path, "rb+"));
        const std::uint64_t dataOffset = file->DataOffset();
        const std::uint32_t stride = file->Stride();

        // A write of system-area length at position 0 is accepted and counted, and it advances
        // Tell. Because expected starts as the unchanged file, it must leave the file untouched.
        const Bytes ignored(kSystemArea, 0x55);
        EXPECT_EQ(file->Write(ignored.data(), static_cast<std::uint32_t>(ignored.size())),
                  kSystemArea);
        EXPECT_EQ(file->Tell(), kSystemArea);

        // From inside the system area into sector 17, and across four sectors from 18 on.
        Bytes expected = c.file;
        std::vector<std::uint32_t> touched;
        // The first write starts 100 bytes before sector 16 and runs 2348 bytes. Its first 100
        // bytes are dropped, and it ends 200 bytes into sector 17. The second runs from 18 * 2048
        // + 1000 to 21 * 2048 + 999.
        for (const auto& [position, length] :
             {std::pair<std::uint64_t, std::uint32_t>{kSystemArea - 100, 2048 + 300},
              {18 * 2048 + 1000, 3 * 2048}}) {
            Bytes data(length);
            for (std::uint32_t i = 0; i < length; ++i) {
                data[i] = static_cast<std::uint8_t>(0x80 ^ (i * 3));
                // Only bytes at or after the system area are placed into the expected file.
                if (position + i >= kSystemArea) {
                    expected[Mapped(position + i, dataOffset, stride)] = data[i];
                }
            }
            // Collects every sector the write reaches from sector 16 on. Only these get their raw
            // encoding recomputed.
            for (std::uint64_t s = std::max(position, kSystemArea) / 2048;
                 s <= (position + length - 1) / 2048; ++s) {
                touched.push_back(static_cast<std::uint32_t>(s));
            }
            ASSERT_EQ(file->Seek(static_cast<std::int64_t>(position), kSeekFromStart), 0);
            EXPECT_EQ(file->Write(data.data(), length), length);
            EXPECT_EQ(file->Tell(), position + length);
            Bytes readBack = data;
            // The part of a write that fell into the system area reads back as zeros. For the
            // second write, min gives kSystemArea and nothing is zeroed.
            std::fill_n(readBack.begin(), kSystemArea - std::min(position, kSystemArea), 0);
            EXPECT_TRUE(SameBytes(ReadLogical(*file, position, length), readBack));
        }
        // Closed before the file is read back, so the final comparison sees everything the
        // container wrote.
        file->Close();
        // Raw sector s starts at s * kRawSectorSize here because AsRawSectors files have no header
        // in front of raw sector 0. The ISO case has no raw framing to recompute.
        for (const std::uint32_t sector :
             c.reencode == nullptr ? std::vector<std::uint32_t>{} : touched) {
            c.reencode(std::span<std::uint8_t, iso::kRawSectorSize>(
                           expected.data() + std::size_t{sector} * iso::kRawSectorSize,
                           iso::kRawSectorSize),
                       sector);
        }
        // Equality shows that nothing outside the user data of the touched sectors changed, apart
        // from their recomputed encoding.
        EXPECT_TRUE(SameBytes(FileBytes(path), expected));
    }
}

TEST(ContainersTest, CloseAfterAWritePadsRawFilesToWholeSectors) {
    const Bytes plain = PatternedImage(40);
    // Raw files that end 100 bytes into a further sector.
    Bytes mode1 = test::AsRawSectors(plain, kMode1);
    // Both base files end 100 bytes of 0x77 into an extra sector, so padding has something to
    // complete.
    mode1.resize(mode1.size() + 100, 0x77);
    Bytes cifPlain = plain;
    cifPlain.resize(cifPlain.size() + 100, 0x77);
    enum class Writes { kNothing, kSystemAreaOnly, kInside, kBeyondTheEnd };
    struct Case {
        const char* label;
        Kind kind;
        // A reference to mode1 or cifPlain, which outlive the cases array.
        const Bytes& file;
        Writes writes;
        std::uint32_t multiple;  // 0: the file stays as it was
        bool byDestruction;
    };
    const Case cases[] = {
        {"bin, nothing written", Kind::kBin, mode1, Writes::kNothing, 0, false},
        {"bin, system area only", Kind::kBin, mode1, Writes::kSystemAreaOnly, 0, false},
        {"bin, sector 17", Kind::kBin, mode1, Writes::kInside, 2352, false},
        {"bin, beyond the end", Kind::kBin, mode1, Writes::kBeyondTheEnd, 2352, false},
        {"bin, closed by destruction", Kind::kBin, mode1, Writes::kInside, 2352, true},
        {"cif, raw sectors", Kind::kCif, mode1, Writes::kInside, 2352, false},
        {"cif, plain sectors", Kind::kCif, cifPlain, Writes::kInside, 2048, false},
        {"cif, system area only", Kind::kCif, mode1, Writes::kSystemAreaOnly, 0, false},
        {"iso is never padded", Kind::kIso, cifPlain, Writes::kInside, 0, false},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.Write("image", c.file);
        auto file = Make(c.kind);
        ASSERT_TRUE(file->Open(path, "rb+"));
        const std::uint64_t dataOffset = file->DataOffset();
        const std::uint32_t stride = file->Stride();
        const Bytes data(10, 0x42);
        // The three positions lie in the system area (100), inside sector 17, and past the end of
        // the 40-sector image (sector 45).
        const std::uint64_t at = c.writes == Writes::kSystemAreaOnly ? 100
                                 : c.writes == Writes::kInside       ? 17 * 2048 + 5
                                                                     : 45 * 2048 + 5;
        if (c.writes != Writes::kNothing) {
            file->Seek(static_cast<std::int64_t>(at), kSeekFromStart);
            ASSERT_EQ(file->Write(data.data(), 10), 10U);
        }
        if (c.byDestruction) {
            // Destroying the container without Close must pad the file just as Close does.
            file.reset();
        } else {
            file->Close();
        }
        const Bytes after = FileBytes(path);
        // A file with nothing written, one written only in the system area, and an ISO file all
        // keep their size.
        if (c.multiple == 0) {
            EXPECT_EQ(after.size(), c.file.size());
            continue;
        }
        // Up to the next whole sector behind whatever lies furthest: old data or new.
        const std::uint64_t furthest = std::max<std::uint64_t>(
            c.file.size(), Mapped(at + data.size() - 1, dataOffset, stride) + 1);
        EXPECT_EQ(after.size(), (furthest + c.multiple - 1) / c.multiple * c.multiple);
        if (c.writes == Writes::kInside) {
            // The old trailing bytes stay; only zeros follow them.
            EXPECT_TRUE(SameBytes(Slice(after, c.file.size() - 100, 100), Bytes(100, 0x77)));
            EXPECT_TRUE(std::all_of(after.begin() + static_cast<std::ptrdiff_t>(c.file.size()),
                                    after.end(), [](std::uint8_t b) { return b == 0; }));
        }
    }
}

// What Create puts in front of sector 16: zeros, or for raw sectors 16 Mode 1 sectors of
// zeros from 00:02:00 on.
Bytes CreatedHeader(Kind kind) {
    switch (kind) {
        case Kind::kIso:
            // A plain header is just a zeroed system area.
            return Bytes(kSystemArea, 0);
        case Kind::kBin: {
            Bytes header(kRawHeader, 0);
            for (std::uint32_t s = 0; s < iso::kSystemAreaSectors; ++s) {
                // Each of the 16 header sectors is encoded as an all-zero Mode 1 sector, addressed
                // with OfSector rather than the AtFrame used for data sectors.
                EncodeMode1Sector(
                    std::span<std::uint8_t, iso::kRawSectorSize>(
                        header.data() + std::size_t{s} * iso::kRawSectorSize, iso::kRawSectorSize),
                    CdAddress::OfSector(s));
            }
            return header;
        }
        case Kind::kCif:
            // CIF writes no header at all. Sector 16 starts at byte 0.
            break;
    }
    return {};
}

TEST(ContainersTest, CreateThenReopen) {
    struct Case {
        Kind kind;
        std::uint64_t dataOffset;
        std::uint32_t stride;
    };
    // A created CIF file uses plain sectors from offset 0. ISO and BIN keep the layouts that Open
    // detects.
    const Case cases[] = {
        {Kind::kIso, kSystemArea, iso::kSectorSize},
        {Kind::kBin, kRawHeader + kMode1, iso::kRawSectorSize},
        {Kind::kCif, 0, iso::kSectorSize},
    };
    // 16 system-area sectors plus three: the two descriptors and one patterned sector.
    constexpr std::uint32_t kVolume = 19;
    const Bytes image = PatternedImage(kVolume);
    const Bytes volume = Slice(image, kSystemArea, image.size() - kSystemArea);
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        // The file already holds 100000 bytes of 0x99. Create must discard them, since afterwards
        // the file holds exactly the header.
        const std::string path = dir.Write("new", Bytes(100000, 0x99));
        auto file = Make(c.kind);
        ASSERT_TRUE(file->Create(path));
        EXPECT_TRUE(file->IsOpen());
        EXPECT_EQ(file->DataOffset(), c.dataOffset);
        EXPECT_EQ(file->Tell(), 0U);
        const Bytes header = CreatedHeader(c.kind);
        EXPECT_TRUE(SameBytes(FileBytes(path), header));
        // Even with no sectors written yet, the logical end already lies behind the system area.
        file->Seek(0, kSeekFromEnd);
        EXPECT_EQ(file->Tell(), kSystemArea);

        // The write starts at sector 16, because the previous seek left the position at the end.
        ASSERT_EQ(file->Write(volume.data(), static_cast<std::uint32_t>(volume.size())),
                  volume.size());
        file->Close();
        const std::uint64_t sectors = kVolume - iso::kSystemAreaSectors;
        // The header plus three sectors at the container's stride, with no padding beyond them.
        EXPECT_EQ(FileBytes(path).size(), header.size() + sectors * c.stride);

        // Reopening must find the same layout Create wrote. For CIF, this means plain descriptors
        // at bytes 0 and 2048.
        auto reopened = Make(c.kind);
        ASSERT_TRUE(reopened->Open(path, "rb"));
        EXPECT_EQ(reopened->DataOffset(), c.dataOffset);
        EXPECT_EQ(reopened->Stride(), c.stride);
        EXPECT_TRUE(
            SameBytes(ReadLogical(*reopened, 0, kVolume * iso::kSectorSize), Logical(image)));
    }
}

// Images whose files end at every kind of place: the end position counts whole user-data
// areas and whatever user data a trailing partial raw sector holds.
TEST(ContainersTest, SeekFromTheEndAndShortReads) {
    constexpr std::uint32_t kWhole = 20;
    const Bytes plain = PatternedImage(kWhole + 1);
    const Bytes logical = Logical(plain);
    const Bytes mode1 = test::AsRawSectors(plain, kMode1);
    const Bytes mode2 = test::AsRawSectors(plain, kMode2);
    // A 21-sector image cut after 20 sectors. plainEnd is that length in plain sectors and rawEnd
    // in raw sectors with no header in front.
    const std::size_t plainEnd = std::size_t{kWhole} * iso::kSectorSize;
    const std::size_t rawEnd = std::size_t{kWhole} * iso::kRawSectorSize;
    struct Case {
        const char* label;
        Kind kind;
        Bytes file;
        std::uint64_t end;
    };
    // A raw file cut inside a sector header adds nothing to the logical end. One cut behind the
    // user data adds at most 2048 bytes: the end lands on plainEnd + 2048 even with 5 bytes more
    // in the file.
    const Case cases[] = {
        {"iso", Kind::kIso, Truncated(plain, plainEnd), plainEnd},
        {"iso ending inside a sector", Kind::kIso, Truncated(plain, plainEnd + 700),
         plainEnd + 700},
        {"iso behind a header", Kind::kIso,
         test::BehindHeader(Truncated(plain, plainEnd + 700), 1000), plainEnd + 700},
        {"bin of whole sectors", Kind::kBin, Truncated(mode1, rawEnd), plainEnd},
        {"bin ending in a sector header", Kind::kBin, Truncated(mode1, rawEnd + 10), plainEnd},
        {"bin ending in user data", Kind::kBin, Truncated(mode1, rawEnd + kMode1 + 1000),
         plainEnd + 1000},
        {"bin ending after the user data", Kind::kBin, Truncated(mode1, rawEnd + kMode1 + 2048 + 5),
         plainEnd + 2048},
        {"cif ending in user data", Kind::kCif, Truncated(mode2, rawEnd + kMode2 + 700),
         plainEnd + 700},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.Write("image", c.file);
        const auto file = Make(c.kind);
        ASSERT_TRUE(file->Open(path, "rb"));
        // Seek returns 0 on success and takes offsets relative to the origin given.
        EXPECT_EQ(file->Seek(0, kSeekFromEnd), 0);
        EXPECT_EQ(file->Tell(), c.end);
        file->Seek(-3000, kSeekFromEnd);
        EXPECT_EQ(file->Tell(), c.end - 3000);
        file->Seek(7, 3);  // not an origin: nothing changes
        EXPECT_EQ(file->Tell(), c.end - 3000);
        file->Seek(-1000, kSeekFromCurrent);
        EXPECT_EQ(file->Tell(), c.end - 4000);
        // A read past the end delivers what is there and stops.
        EXPECT_TRUE(SameBytes(ReadLogical(*file, c.end - 4000, 3 * iso::kSectorSize),
                              Slice(logical, c.end - 4000, 4000)));
        // A read at the very end delivers nothing.
        EXPECT_TRUE(ReadLogical(*file, c.end, 100).empty());
    }
}

// Read as a sector source, each layout delivers whole sectors by address, ends where its file
// ends, and names the file range the kernel may copy only where the sectors lie in one piece.
TEST(ContainersTest, AsASectorSource) {
    constexpr std::uint32_t kSourceSectors = 40;
    const Bytes plain = PatternedImage(kSourceSectors);
    const Bytes logical = Logical(plain);
    const std::uint64_t end = logical.size();
    struct Case {
        Kind kind;
        Bytes file;
        std::string_view kindName;
    };
    const Case cases[] = {
        {Kind::kIso, test::BehindHeader(plain, 1000), "iso"},
        {Kind::kBin, test::AsRawSectors(plain, kMode1), "bin"},
        {Kind::kCif, test::AsRawSectors(plain, kMode2), "cif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        // Held in memory: a source need not be a file with a name.
        UniqueFd memory(memfd_create("image", MFD_CLOEXEC));
        const int descriptor = memory.Get();
        ASSERT_EQ(WriteAt(descriptor, 0, c.file.data(), c.file.size()), c.file.size());
        const auto file = Make(c.kind);
        // Open on an already opened file object rather than on a path.
        ASSERT_TRUE(file->Open(std::make_unique<PlainFile>(std::move(memory))));
        SectorSource& source = *file;
        EXPECT_EQ(source.KindName(), c.kindName);
        // The logical size includes the system area: 40 whole sectors.
        EXPECT_EQ(source.LogicalSize(), end);

        Bytes sectors(3 * iso::kSectorSize, 0x5A);
        // Sectors 15 to 17. Sector 15 comes back as zeros from the system area.
        EXPECT_EQ(source.ReadSectors(15, sectors), ResultCode::kSuccess);
        EXPECT_TRUE(SameBytes(sectors, Slice(logical, 15 * iso::kSectorSize, sectors.size())));
        // Sectors 38 to 40 fail as a whole, although 38 and 39 exist.
        EXPECT_EQ(source.ReadSectors(kSourceSectors - 2, sectors), ResultCode::kReadFailed);
        EXPECT_EQ(source.ReadSectors(kSourceSectors, std::span(sectors).first(2048)),
                  ResultCode::kReadFailed);

        const std::uint64_t at = 20 * iso::kSectorSize;
        // 1000 bytes inside sector 20 lie in one piece of the file, at the offset Mapped predicts.
        const auto oneSector = source.ContiguousRange(at + 100, 1000);
        ASSERT_TRUE(oneSector.has_value());
        EXPECT_EQ(oneSector->descriptor, descriptor);
        EXPECT_EQ(oneSector->offset, Mapped(at + 100, file->DataOffset(), file->Stride()));
        // Three whole sectors are contiguous only in the ISO layout. In raw layouts, sector
        // framing lies between the user-data areas.
        EXPECT_EQ(source.ContiguousRange(at, 3 * iso::kSectorSize).has_value(),
                  c.kind == Kind::kIso);
        // Sector 15 belongs to the system area, whose zeros are not in the file, so no range
        // exists.
        EXPECT_FALSE(source.ContiguousRange(kSystemArea - 2048, 100).has_value());
    }
}

// A raw file cut inside its last sector holds that sector's user data in part: read as a
// whole sector, the rest is zeros; a sector it does not reach at all fails.
TEST(ContainersTest, ASourceEndingInsideASectorReadsItsRestAsZeros) {
    const Bytes plain = PatternedImage(30);
    const Bytes raw = test::AsRawSectors(plain, kMode1);
    const test::TempDir dir;
    // Keeps the last raw sector only up to its user-data offset plus 500 bytes of user data.
    const std::string path =
        dir.Write("cut.bin", Truncated(raw, raw.size() - iso::kRawSectorSize + kMode1 + 500));
    NeritBINFile file;
    ASSERT_TRUE(file.Open(path, "rb"));
    // 29 whole sectors plus the 500 user-data bytes of sector 29.
    EXPECT_EQ(file.LogicalSize(), 29 * iso::kSectorSize + 500);
    Bytes sectors(2 * iso::kSectorSize, 0x5A);
    ASSERT_EQ(file.ReadSectors(28, sectors), ResultCode::kSuccess);
    Bytes expected = Slice(Logical(plain), 28 * iso::kSectorSize, sectors.size());
    // Past the 500 bytes present in sector 29, the expected data is zeros.
    std::fill(expected.begin() + iso::kSectorSize + 500, expected.end(), 0);
    EXPECT_TRUE(SameBytes(sectors, expected));
    // Sectors 29 and 30 fail together, because sector 30 is not in the file at all.
    EXPECT_EQ(file.ReadSectors(29, sectors), ResultCode::kReadFailed);
}

TEST(ContainersTest, OpenAndCloseLeaveAConsistentState) {
    const test::TempDir dir;
    const Bytes plain = PatternedImage(20);
    const std::string good = dir.Write("good", test::AsRawSectors(plain, kMode1));
    const std::string bad = dir.Write("bad", Bytes(10000, 0));
    NeritBINFile file;
    // A path that does not exist leaves the container closed.
    EXPECT_FALSE(file.Open(dir.File("missing"), "rb"));
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open(good, "rb"));
    // Moves the position away from 0, so the reset after a failed Open or a Close can be seen.
    file.Seek(40000, kSeekFromStart);
    // A failed Open leaves no trace of the earlier file: it is closed, and position and offset are
    // back to 0.
    EXPECT_FALSE(file.Open(bad, "rb"));  // closes the good one first
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Tell(), 0U);
    EXPECT_EQ(file.DataOffset(), 0U);

    ASSERT_TRUE(file.Open(good, "rb"));
    file.Seek(40000, kSeekFromStart);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Tell(), 0U);
    EXPECT_EQ(file.DataOffset(), 0U);
    // On a closed container, Read and Write each transfer nothing and return 0.
    std::uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0U);
    EXPECT_EQ(file.Write(&byte, 1), 0U);
}

}  // namespace
}  // namespace nerit
