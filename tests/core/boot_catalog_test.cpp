/*
 * Opening an image with an El Torito boot record fills BootData from its catalog: the default
 * entry's floppy image, the section entries after it, and the sector extents they hold. Each test
 * builds a 40-sector image through BootableImage, changes the boot record or catalog, writes it to
 * a temporary file and opens it with the fixture's Open. The checks compare UsedSectors against
 * kTreeTotal plus the catalog's sector and each image's sectors. They do so while boot data is
 * held, and again after ReleaseBootExtents or releasing files gives the sectors back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::Bytes;
using test::ImageBuilder;

// The catalog sector that the boot record points at in every BootableImage.
constexpr std::uint32_t kCatalog = 20;
// First sector of the default entry's image; in a 40-sector file a floppy image there reaches past
// the end, yet its extent is still counted.
constexpr std::uint32_t kBootImage = 30;
// Sectors counted for the descriptors up to the terminator and the root directory.
constexpr std::uint32_t kTreeTotal = 18 + 2;

// 16 primary, 17 boot record, 18 terminator, 19 root, 20 the catalog.
ImageBuilder BootableImage(std::vector<test::DirRecord> rootEntries = {}) {
    ImageBuilder image(40);
    image.Primary(16, "BOOT", test::SelfRecord(19));
    image.BootRecord(17, kCatalog);
    image.Terminator(18);
    // Self and parent both point at sector 19, the root being its own parent; the callers' entries
    // follow them.
    std::vector<test::DirRecord> records = {test::SelfRecord(19), test::ParentRecord(19)};
    records.insert(records.end(), rootEntries.begin(), rootEntries.end());
    image.Directory(19, records);
    return image;
}

class BootCatalogTest : public ::testing::Test {
  protected:
    // Replaces the previous document on each call, so one test can open several images in turn;
    // the returned reference lives until the next call.
    NeritISOControl& Open(const ImageBuilder& image) {
        document_ = std::make_unique<NeritISOControl>();
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value; a failed open still lets the test run on and report.
        EXPECT_EQ(document_->Open(dir_.Write("boot.iso", image.Image())), ResultCode::kSuccess);
        return *document_;
    }

    test::TempDir dir_;
    std::unique_ptr<NeritISOControl> document_;
};

TEST_F(BootCatalogTest, DefaultEntryReservesAndCountsItsBootImage) {
    ImageBuilder image = BootableImage();
    // Indicator 0x00 with media 2: a floppy image of 1474560 bytes, 720 sectors, is accepted even
    // though the entry is not marked bootable.
    image.BootCatalog(kCatalog, 0x00, 2, kBootImage);
    NeritISOControl& document = Open(image);
    ASSERT_TRUE(document.HasBoot());
    const BootData& boot = document.Boot();
    EXPECT_EQ(boot.catalogLba, kCatalog);
    EXPECT_EQ(boot.bootImageLba, kBootImage);
    EXPECT_EQ(boot.bootImageSize, 1474560U);
    EXPECT_EQ(boot.bootImageExtent->start, kBootImage);
    EXPECT_EQ(boot.bootImageExtent->count, 720U);
    // Worked: 20 sectors of descriptors and root, 1 for the catalog and 720 for the image make
    // 741.
    EXPECT_EQ(document.UsedSectors(), kTreeTotal + 1 + 720);

    EXPECT_EQ(document.ReleaseBootExtents(), ResultCode::kSuccess);
    EXPECT_FALSE(document.HasBoot());
    EXPECT_EQ(document.UsedSectors(), kTreeTotal);
    // After release the sector map agrees with UsedSectors at 20, with nothing of the catalog or
    // image still marked.
    EXPECT_EQ(document.SectorMap().UsedSectors(), 19U + 1);
}

// Without a floppy image the window has no boot image to show or save; a catalog of other
// entries is still kept for the save, its sectors and its image's held and counted.
TEST_F(BootCatalogTest, CatalogsWithoutAFloppyImageLeaveTheImageWithoutBootData) {
    struct Case {
        const char* what;
        std::uint8_t indicator;
        std::uint8_t media;
        std::uint8_t headerId;
        std::string systemId;
        std::uint32_t heldSectors;  // the catalog's (the entry's sector count is 0)
    };
    const std::string elTorito(iso::kElToritoId);
    const Case cases[] = {
        {"no emulation", 0x88, 0, 1, elTorito, 1},
        {"hard disk", 0x88, 4, 1, elTorito, 1},
        {"bad boot indicator", 0x44, 2, 1, elTorito, 0},
        {"bad validation entry", 0x88, 2, 0, elTorito, 0},
        {"padded with spaces", 0x88, 2, 1, elTorito + " ", 0},
        {"another boot system", 0x88, 2, 1, "EL TORITO SPECIFICATIOX", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder image = BootableImage();
        // Replaces the boot record written by BootableImage with this case's system identifier.
        image.BootRecord(17, kCatalog, c.systemId);
        image.BootCatalog(kCatalog, c.indicator, c.media, kBootImage);
        // The catalog's first byte is the validation entry's header ID; 1 keeps it valid and 0
        // breaks it.
        image.Put8(std::uint64_t{kCatalog} * 2048, c.headerId);
        NeritISOControl& document = Open(image);
        EXPECT_FALSE(document.HasBoot());
        // The no-emulation and hard-disk catalogs are kept, holding the catalog's one sector and
        // giving HasBootRecord; the four damaged ones hold nothing.
        EXPECT_EQ(document.HasBootRecord(), c.heldSectors != 0);
        EXPECT_EQ(document.UsedSectors(), kTreeTotal + c.heldSectors);
    }
}

TEST_F(BootCatalogTest, LowerCaseSystemIdentifierIsAccepted) {
    ImageBuilder image = BootableImage();
    std::string lowerCase(iso::kElToritoId);
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    image.BootRecord(17, kCatalog, lowerCase);
    image.BootCatalog(kCatalog, 0x88, 1, kBootImage);
    // The identifier check ignores case, unlike the trailing space and the changed last letter
    // above, which are refused.
    EXPECT_TRUE(Open(image).HasBoot());
}

TEST_F(BootCatalogTest, BootRecordElsewhereThanSector17IsIgnored) {
    // The root moves to 20 and the catalog to 21, so the only thing wrong is the boot record
    // sitting at 18 behind a type 3 descriptor at 17.
    ImageBuilder image(40);
    image.Primary(16, "BOOT", test::SelfRecord(20));
    image.Descriptor(17, 3);
    image.BootRecord(18, kCatalog + 1);
    image.Terminator(19);
    image.Directory(20, {test::SelfRecord(20), test::ParentRecord(20)});
    image.BootCatalog(kCatalog + 1, 0x88, 2, kBootImage);
    NeritISOControl& document = Open(image);
    EXPECT_FALSE(document.HasBoot());
    // Reading the catalog directly gives kBootRecordMisplaced rather than an empty success.
    EXPECT_EQ(document.ReadBootCatalog(), ResultCode::kBootRecordMisplaced);
}

TEST_F(BootCatalogTest, SectionEntriesAreReadWithinTheCatalogSector) {
    struct Case {
        const char* what;
        std::vector<Bytes> entries;
        std::vector<std::uint32_t> lbas;  // of the section entries' images
    };
    std::vector<Case> cases;
    // 0x91 marks the final section header and 0x90 one with more headers after it; a header's
    // count gives how many section entries follow it.
    cases.push_back({"final header with two entries",
                     {test::SectionHeader(0x91, 2), test::SectionEntry(0x88, 3, 3000),
                      test::SectionEntry(0x00, 3, 5000)},
                     {3000, 5000}});
    cases.push_back({"two headers",
                     {test::SectionHeader(0x90, 1), test::SectionEntry(0x88, 1, 3000),
                      test::SectionHeader(0x91, 1), test::SectionEntry(0x88, 1, 4000)},
                     {3000, 4000}});
    // An entry the reader rejects ends the walk, and the valid entry after it is dropped too, so
    // no section is kept.
    cases.push_back({"bad entry stops the walk",
                     {test::SectionHeader(0x91, 2), test::SectionEntry(0x88, 0, 3000),
                      test::SectionEntry(0x88, 1, 4000)},
                     {}});
    cases.push_back({"extension records are skipped",
                     {test::SectionHeader(0x91, 2), test::SectionEntry(0x88, 1, 3000),
                      test::SectionExtension(true), test::SectionExtension(false),
                      test::SectionEntry(0x88, 1, 4000)},
                     {3000, 4000}});
    // The extension says another follows, but an entry comes next, so the walk stops and keeps
    // only the entry before it.
    cases.push_back({"a missing extension stops the walk",
                     {test::SectionHeader(0x91, 2), test::SectionEntry(0x88, 1, 3000),
                      test::SectionExtension(true), test::SectionEntry(0x88, 1, 4000)},
                     {3000}});
    // More extensions than the sector has room for, none ending the chain; the entry before them
    // is still kept.
    std::vector<Bytes> endless = {test::SectionHeader(0x91, 1), test::SectionEntry(0x88, 1, 3000)};
    endless.insert(endless.end(), 61, test::SectionExtension(true));
    cases.push_back({"endless extensions", endless, {3000}});
    // Worked: a 2048-byte catalog sector has 64 records of 32 bytes; the validation entry, the
    // default entry and this header take three, so only 61 of the 65535 claimed entries can be
    // read.
    std::vector<Bytes> crowded = {test::SectionHeader(0x91, 65535)};
    std::vector<std::uint32_t> fitting;
    for (std::uint32_t i = 0; i < 61; ++i) {
        // Media 1 images are 600 sectors (see the last test), so spacing them 600 apart keeps them
        // from overlapping.
        crowded.push_back(test::SectionEntry(0x88, 1, 3000 + 600 * i));
        fitting.push_back(3000 + 600 * i);
    }
    cases.push_back({"65535 entries claimed", crowded, fitting});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder image = BootableImage();
        image.BootCatalog(kCatalog, 0x88, 2, kBootImage, c.entries);
        NeritISOControl& document = Open(image);
        ASSERT_TRUE(document.HasBoot());
        std::vector<std::uint32_t> lbas;
        for (const SectionImage& section : document.Boot().sections) {
            lbas.push_back(section.lba);
            // Each kept section also holds an extent.
            EXPECT_NE(section.extent, nullptr);
        }
        EXPECT_EQ(lbas, c.lbas);
    }
}

TEST_F(BootCatalogTest, BootDataSharedWithFileEntriesIsCountedOnce) {
    ImageBuilder image = BootableImage({test::FileRecord("BOOT.CAT;1", kCatalog, 2048),
                                        test::FileRecord("BOOT.IMG;1", kBootImage, 1228800)});
    image.BootCatalog(kCatalog, 0x88, 1, kBootImage);
    NeritISOControl& document = Open(image);
    ASSERT_TRUE(document.HasBoot());
    // The file, the floppy image and the whole catalog's hold.
    EXPECT_EQ(document.Boot().bootImageExtent->refCount, 3U);
    // Worked: the 600-sector image and the 1-sector catalog are counted once each, 20 + 1 + 600 =
    // 621, although both files and boot data point at them.
    EXPECT_EQ(document.UsedSectors(), kTreeTotal + 1 + 600);
    document.ReleaseBootExtents();
    EXPECT_EQ(document.UsedSectors(), kTreeTotal + 1 + 600) << "the files still hold the sectors";
    // Releasing each root entry drops the files' holds, the last ones on those sectors, so the
    // count falls back to 20.
    for (const auto& child : document.Root()->Children()) {
        child->Release();
    }
    EXPECT_EQ(document.UsedSectors(), kTreeTotal);
}

}  // namespace
}  // namespace nerit
