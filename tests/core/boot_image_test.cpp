/*
 * Loading, clearing and saving the boot image of a document: a new document takes only files of
 * the three floppy sizes. Saving writes the boot image either from the loaded file or from an
 * opened image's own sectors, and loading into an opened image takes the default entry's place.
 * The fixture's document starts from New(); the last two tests open images into their own
 * NeritISOControl.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "tests/support/file_contents.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::Bytes;
using test::ReadAll;
using test::TempDir;

// Byte i is (i × 7 + seed) mod 256, for example 3, 10, 17 for seed 3, so a shifted or truncated
// copy does not compare equal.
Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return bytes;
}

class BootImages : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(document_.New(), ResultCode::kSuccess); }

    TempDir dir_;
    NeritISOControl document_;
};

TEST_F(BootImages, OnlyFloppySizesLoad) {
    struct Case {
        std::uint64_t size;
        ResultCode result;
    };
    // Worked: 1228800, 1474560 and 2949120 bytes are 600, 720 and 1440 sectors; 4294967296 +
    // 1474560 has the same low 32 bits as 1474560 and must still be refused.
    const Case cases[] = {
        {1228800, ResultCode::kSuccess},
        {1474560, ResultCode::kSuccess},
        {2949120, ResultCode::kSuccess},
        {1474561, ResultCode::kInvalidBootImage},
        {0, ResultCode::kInvalidBootImage},
        {4294967296ULL + 1474560, ResultCode::kInvalidBootImage},
    };
    // The new document's count already covers two sectors for the boot record and catalog, since
    // clearing after a load takes 2 off it.
    const std::uint32_t empty = document_.UsedSectors();
    for (const Case& c : cases) {
        const std::string path = dir_.File("floppy-" + std::to_string(c.size));
        std::ofstream(path).close();
        // Each file is only sized with truncate; its contents are never written.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        const std::string before = document_.BootFileName();
        EXPECT_EQ(document_.LoadBootImage(path), c.result) << c.size;
        if (Succeeded(c.result)) {
            // Each file replaces the one before: only its own sectors stay counted.
            EXPECT_EQ(document_.UsedSectors(), empty + c.size / 2048);
            EXPECT_EQ(document_.BootFileName(), path);
            EXPECT_TRUE(document_.HasBoot());
        } else {
            EXPECT_EQ(document_.BootFileName(), before) << "a refused file changes nothing";
        }
    }
    // A missing path gives kCannotLoadFile, a directory kInvalidBootImage.
    EXPECT_EQ(document_.LoadBootImage(dir_.File("missing")), ResultCode::kCannotLoadFile);
    EXPECT_EQ(document_.LoadBootImage(dir_.Path()), ResultCode::kInvalidBootImage);
    document_.ClearBootImage();
    EXPECT_FALSE(document_.HasBoot());
    EXPECT_EQ(document_.UsedSectors(), empty - 2) << "the boot record and catalog go too";
}

TEST_F(BootImages, ClearingWithoutBootDataChangesNothing) {
    const std::uint32_t total = document_.UsedSectors();
    document_.ClearBootImage();
    // Clearing with no boot data does not mark the document modified, and a save then finds no
    // boot volume.
    EXPECT_FALSE(document_.Modified());
    EXPECT_EQ(document_.UsedSectors(), total);
    EXPECT_EQ(document_.SaveBootImage(dir_.File("none.img")), ResultCode::kNoBootVolume);
}

TEST_F(BootImages, SavingWritesTheBootImageExactly) {
    // A loaded file is copied byte for byte.
    const Bytes floppy = Pattern(1228800, 3);
    ASSERT_EQ(document_.LoadBootImage(dir_.Write("loaded.img", floppy)), ResultCode::kSuccess);
    ASSERT_EQ(document_.SaveBootImage(dir_.File("copy.img")), ResultCode::kSuccess);
    EXPECT_EQ(ReadAll(dir_.File("copy.img")), floppy);
    EXPECT_EQ(document_.SaveBootImage(dir_.File("no/such/folder/boot.img")),
              ResultCode::kCannotCreateBootFile);

    // The image's own boot image is read from its sectors.
    test::ImageBuilder image(30 + 720);
    image.Primary(16, "BOOT", test::SelfRecord(19));
    image.BootRecord(17, 20);
    image.Terminator(18);
    image.Directory(19, {test::SelfRecord(19), test::ParentRecord(19)});
    image.BootCatalog(20, 0x88, 2, 30);
    const Bytes own = Pattern(1474560, 9);
    // Byte 61440 is the start of sector 30.
    image.Put(30 * 2048, own);
    NeritISOControl opened;
    ASSERT_EQ(opened.Open(dir_.Write("boot.iso", image.Image())), ResultCode::kSuccess);
    ASSERT_EQ(opened.SaveBootImage(dir_.File("own.img")), ResultCode::kSuccess);
    EXPECT_EQ(ReadAll(dir_.File("own.img")), own);

    // A boot image the file does not hold in full is not written half.
    const Bytes cut(image.Image().begin(), image.Image().end() - 4096);
    ASSERT_EQ(opened.Open(dir_.Write("cut.iso", cut)), ResultCode::kSuccess);
    EXPECT_EQ(opened.SaveBootImage(dir_.File("cut.img")), ResultCode::kReadFailed);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("cut.img")));
}

TEST_F(BootImages, LoadingReplacesTheImagesOwnBootData) {
    test::ImageBuilder image(40);
    image.Primary(16, "BOOT", test::SelfRecord(19));
    image.BootRecord(17, 20);
    image.Terminator(18);
    image.Directory(19, {test::SelfRecord(19), test::ParentRecord(19)});
    // Default entry of media 1, 600 sectors at 30, and one section entry of media 3 at 2000.
    image.BootCatalog(20, 0x88, 1, 30,
                      {test::SectionHeader(0x91, 1), test::SectionEntry(0x88, 3, 2000)});
    NeritISOControl opened;
    ASSERT_EQ(opened.Open(dir_.Write("boot.iso", image.Image())), ResultCode::kSuccess);
    const std::uint32_t withBoot = opened.UsedSectors();
    const std::string floppy = dir_.Write("new.img", Pattern(1474560, 1));
    ASSERT_EQ(opened.LoadBootImage(floppy), ResultCode::kSuccess);
    // The file takes the initial entry's place; the section entry and the catalog stay.
    EXPECT_TRUE(opened.Boot().sections.empty());
    ASSERT_TRUE(opened.HasCatalogEntries());
    EXPECT_EQ(opened.Boot().catalog->entries.size(), 2U);
    // Worked: the 600 sectors of the old default image give way to the loaded file's 720.
    EXPECT_EQ(opened.UsedSectors(), withBoot - 600 + 720);
    // Worked: 1461 = 19 + 1 + 1 + 1440, with no term for the old default image's 600 sectors.
    EXPECT_EQ(opened.SectorMap().UsedSectors(), 19U + 1 + 1 + 1440)
        << "the old initial image's sectors are free";
    EXPECT_TRUE(opened.Modified());
}

}  // namespace
}  // namespace nerit
