// A disc in a drive read as an image: the document opened on the drive shows the tree the
// image file itself shows and reads the same file bytes, also from a drive that refuses
// READ CD; a drive without a readable data disc is refused with why.
#include "drive/drive_sector_source.h"

#include <gtest/gtest.h>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/drive/memory_cd_transport.h"
#include "tests/support/file_contents.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit::drive {
namespace {

// Registering the environment at static initialisation lets gtest run its setup before any test in
// this binary.
const auto* const kDriveLayer =
    ::testing::AddGlobalTestEnvironment(new test::ReadyDriveLayerEnvironment);

using test::Bytes;
using test::MemoryDisc;
using test::MemoryDriveLog;

// Builds a usable drive record over an in-memory disc. Its path "memory" becomes the prefix of
// every refusal cause that Open reports.
CDC_CDROM_INFO DriveWith(MemoryDisc disc, MemoryDriveLog& log) {
    CDC_CDROM_INFO info;
    info.handle = std::make_shared<CDC_HANDLE1>(test::MemoryDrive(std::move(disc), log));
    info.name = "MEMORY  CD";
    info.path = "memory";
    return info;
}

// A disc made of the given sectors, with a single track starting at sector 0.
MemoryDisc DataDisc(Bytes sectors) {
    MemoryDisc disc;
    disc.sectors = std::move(sectors);
    disc.tracks = {{0, true}};
    return disc;
}

// Every entry under folder as "path size", in the document's order.
void Walk(const NeritISONodeTree& folder, const std::string& prefix,
          std::vector<std::string>& lines) {
    for (const auto& child : folder.Children()) {
        const std::string path = prefix + "/" + child->Name();
        lines.push_back(path + " " + std::to_string(child->Size()));
        if (child->IsDirectory()) {
            // Directories are walked depth first, and each child's path becomes the prefix for its
            // own children.
            Walk(static_cast<const NeritISONodeTree&>(*child), path, lines);
        }
    }
}

// The walk starts at the root with an empty prefix, so every line begins with "/".
std::vector<std::string> Listing(const NeritISOControl& document) {
    std::vector<std::string> lines;
    Walk(*document.Root(), "", lines);
    return lines;
}

// The parameter sets refusesReadCd. True makes the memory drive refuse READ CD, so the same tree
// must come through READ(10).
class DriveSectorSourceTest : public ::testing::TestWithParam<bool> {};

// genisoimage must be on the path. It builds a Rock Ridge and Joliet image from a 200000-byte file
// and a 3000-byte file two folders deep.
TEST_P(DriveSectorSourceTest, TheDocumentOnADriveShowsTheImagesTree) {
    const test::TempDir dir;
    test::WriteNoise(dir.File("tree/a.bin"), 200000, 1);
    test::WriteNoise(dir.File("tree/sub/deeper/b.txt"), 3000, 2);
    const std::string iso = dir.File("disc.iso");
    ASSERT_TRUE(test::RunCommand("genisoimage -quiet -R -J -o " + test::ShellQuote(iso) + " " +
                                 test::ShellQuote(dir.File("tree"))));
    const Bytes image = test::ReadAll(iso);
    MemoryDisc disc = DataDisc(image);
    // Sectors past the volume on the disc.
    disc.sectors.resize(image.size() + 20 * iso::kSectorSize);
    disc.refusesReadCd = GetParam();
    MemoryDriveLog log;
    std::string cause;
    auto source = DriveSectorSource::Open(DriveWith(disc, log), cause);
    ASSERT_NE(source, nullptr) << cause;
    EXPECT_EQ(source->LogicalSize(), image.size());
    EXPECT_EQ(source->KindName(), "cd");
    // The drive offers no byte range of a file to map, so no contiguous range is reported.
    EXPECT_FALSE(source->ContiguousRange(0, iso::kSectorSize).has_value());

    NeritISOControl fromDrive;
    // An empty path opens the document untitled.
    ASSERT_EQ(fromDrive.Open(std::move(source), ""), ResultCode::kSuccess);
    NeritISOControl fromFile;
    ASSERT_EQ(fromFile.Open(iso), ResultCode::kSuccess);
    EXPECT_EQ(Listing(fromDrive), Listing(fromFile));
    EXPECT_FALSE(Listing(fromDrive).empty());
    // Saved only as a new image: the drive is not a file to save into.
    EXPECT_TRUE(fromDrive.IsUntitled());

    const auto* file = fromDrive.Root()->FindChild("a.bin");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> bytes;
    // Whole sectors are read and then trimmed to the file's size before they are compared with the
    // original file.
    ASSERT_EQ(fromDrive.ReadSectors(file->Lba(), file->SectorCount(), bytes), ResultCode::kSuccess);
    bytes.resize(file->Size());
    EXPECT_TRUE(bytes == test::ReadAll(dir.File("tree/a.bin")));
}

INSTANTIATE_TEST_SUITE_P(ReadCdOrRead10, DriveSectorSourceTest, ::testing::Bool());

// The disc has 40 sectors, but the primary descriptor gives a volume space of 30. Reads must stay
// within sectors 0 to 29, and sector 25 cannot be read.
TEST(DriveSectorSourceReadsTest, ReadsPastTheVolumeOrOfBadSectorsFail) {
    test::ImageBuilder image(40);
    image.Primary(16, "DISC", test::SelfRecord(18));
    image.PutBoth32(16 * iso::kSectorSize + iso::kVdSpaceSize, 30);
    image.Terminator(17);
    MemoryDisc disc = DataDisc(image.Image());
    disc.unreadable = {25};
    MemoryDriveLog log;
    std::string cause;
    auto source = DriveSectorSource::Open(DriveWith(disc, log), cause);
    ASSERT_NE(source, nullptr) << cause;
    // The size is 30 × 2048 = 61440 bytes, from the volume, although the disc holds 40 sectors.
    EXPECT_EQ(source->LogicalSize(), 30u * iso::kSectorSize);
    std::vector<std::uint8_t> out(2 * iso::kSectorSize);
    EXPECT_EQ(source->ReadSectors(16, out), ResultCode::kSuccess);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), image.Image().begin() + 16 * 2048));
    // Sectors 24 and 25 are read together, and 25 is unreadable, so the whole read fails.
    EXPECT_EQ(source->ReadSectors(24, out), ResultCode::kReadFailed);
    // Sectors 29 and 30 are read together, and 30 lies past the volume, so the read fails even
    // though the disc holds that sector.
    EXPECT_EQ(source->ReadSectors(29, out), ResultCode::kReadFailed);
    EXPECT_EQ(source->ReadSectors(30, std::span(out).first(iso::kSectorSize)),
              ResultCode::kReadFailed);
}

struct RefusedDrive {
    const char* name;
    MemoryDisc disc;
    const char* cause;
};

// A disc not present and an all-zero disc with no volume descriptor are both refused, and each
// cause carries the record's path.
TEST(DriveSectorSourceReadsTest, ADriveWithoutADataDiscIsRefusedWithWhy) {
    MemoryDisc empty;
    empty.present = false;
    const RefusedDrive cases[] = {
        {"no disc", empty, "memory: no disc in the drive"},
        {"no volume", DataDisc(Bytes(40 * iso::kSectorSize)),
         "memory: the disc holds no data volume"},
    };
    for (const RefusedDrive& refused : cases) {
        SCOPED_TRACE(refused.name);
        MemoryDriveLog log;
        std::string cause;
        EXPECT_EQ(DriveSectorSource::Open(DriveWith(refused.disc, log), cause), nullptr);
        EXPECT_EQ(cause, refused.cause);
    }
    // A record that carries an unusable reason is refused with "path: reason", without any handle
    // being used.
    CDC_CDROM_INFO unusable;
    unusable.path = "/dev/sr9";
    unusable.unusable = "permission denied";
    std::string cause;
    EXPECT_EQ(DriveSectorSource::Open(unusable, cause), nullptr);
    EXPECT_EQ(cause, "/dev/sr9: permission denied");
}

}  // namespace
}  // namespace nerit::drive
