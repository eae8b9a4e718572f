/*
 * Tests how opening an image builds the node tree: how directory records are walked and their
 * names decoded, how data sectors are reserved and shared, and how damaged, looping or too deeply
 * nested entries are left out and counted. Each test writes an image made with the sample-image
 * builder to a temporary file and opens it through the fixture's Open. The checks read the root's
 * children in record order, along with DamagedEntries, LoadDiagnostics and UsedSectors.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::Bytes;
using test::DirRecord;
using test::ImageBuilder;

// The sector where the sample images put the root's records.
constexpr std::uint32_t kRoot = test::kRootSector;

class TreeLoad : public ::testing::Test {
  protected:
    // Opens the bytes as a plain image; the test fails when the image does not open.
    NeritISOControl& Open(const Bytes& bytes) {
        // Each call replaces the document, so a test that opens twice reads only the later image.
        document_ = std::make_unique<NeritISOControl>();
        const ResultCode result = document_->Open(dir_.Write("image.iso", bytes));
        // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions that
        // return void.
        EXPECT_EQ(result, ResultCode::kSuccess);
        return *document_;
    }
    // Names come in the order the children are held, not sorted, so tests can also check record
    // order.
    std::vector<std::string> RootNames() const {
        std::vector<std::string> names;
        for (const auto& child : document_->Root()->Children()) {
            names.push_back(child->Name());
        }
        return names;
    }

    test::TempDir dir_;
    std::unique_ptr<NeritISOControl> document_;
};

TEST_F(TreeLoad, DirectoryWithOnlyItsTwoRecordsIsEmpty) {
    NeritISOControl& document = Open(test::PlainImage({}).Image());
    EXPECT_TRUE(document.Root()->Children().empty());
    // The self and parent records take 34 bytes each, a 33-byte fixed part plus a 1-byte
    // identifier, 68 together.
    EXPECT_EQ(document.Root()->PrimaryDirSize(), 68U);
    EXPECT_EQ(document.Root()->JolietDirSize(), 68U);
    // The size rounds the directory up to one whole 2048-byte sector.
    EXPECT_EQ(document.Root()->Size(), 2048U);
}

TEST_F(TreeLoad, WalkFollowsZeroLengthsAndPassesOverShortRecords) {
    ImageBuilder image = test::PlainImage({}, 40);
    // Rewrites the root record in the volume descriptor at sector 16 so that the root directory
    // spans three sectors.
    image.Put(16 * 2048 + iso::kVdRootRecord,
              test::EncodeRecord(test::SelfRecord(kRoot, 3 * 2048)));
    // A short record still counts as one of the first two; later ones of every length from
    // 1 to 33 are passed over.
    DirRecord shortRecord = test::FileRecord("IGNORED", 30, 1);
    shortRecord.lengthOverride = 20;
    std::vector<DirRecord> records = {shortRecord, test::ParentRecord(kRoot),
                                      test::FileRecord("FIRST", 30, 1)};
    // Each length from 1 to 33 is below the 34 bytes that a fixed part and a 1-byte identifier
    // need.
    for (std::uint8_t length = 1; length < 34; ++length) {
        shortRecord.lengthOverride = length;
        records.push_back(shortRecord);
    }
    records.push_back(test::FileRecord("SECOND", 31, 1));
    image.Directory(kRoot, records);
    // A zero length byte ends a sector's records: the walk goes on in the next sector.
    image.Put(std::uint64_t{kRoot + 1} * 2048 + 1000,
              test::EncodeRecord(test::FileRecord("LOST", 32, 1)));
    image.Put8(std::uint64_t{kRoot + 1} * 2048, 0);
    image.Put(std::uint64_t{kRoot + 2} * 2048,
              test::EncodeRecord(test::FileRecord("THIRD", 33, 1)));
    NeritISOControl& document = Open(image.Image());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
    // Short records that are passed over are not counted as damaged.
    EXPECT_EQ(document.DamagedEntries(), 0U);
}

TEST_F(TreeLoad, NamesAreDecodedAsRecorded) {
    struct Case {
        Bytes identifier;
        const char* name;
    };
    // An identifier ends at its first ';' or NUL; all other bytes, slashes and ".." included, are
    // kept as they are.
    const Case cases[] = {
        {test::Id("A.B;1"), "A.B"},
        {test::Id("A;1;2"), "A"},
        {test::Id(std::string_view("NUL\0IN", 6)), "NUL"},
        {test::Id("a/b"), "a/b"},
        {test::Id(".."), ".."},
        {test::Id("lower case"), "lower case"},
    };
    std::vector<DirRecord> records;
    std::uint32_t extent = 30;
    for (const Case& c : cases) {
        // Each record gets its own extent, so no two entries share data.
        DirRecord record = test::FileRecord("", extent++, 1);
        record.identifier = c.identifier;
        records.push_back(record);
    }
    Open(test::PlainImage(records).Image());
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        expected.push_back(c.name);
    }
    EXPECT_EQ(RootNames(), expected);
}

TEST_F(TreeLoad, JolietIdentifierOfOddLengthDropsItsLastByte) {
    DirRecord record = test::FileRecord("", 40, 1);
    record.identifier = test::JolietId(u"ABCDEF");
    // Six UTF-16 characters take 12 bytes; cutting to 11 leaves half a character, which is
    // dropped, so five remain.
    record.identifier.resize(11);
    NeritISOControl& document = Open(test::JolietImage({record}).Image());
    ASSERT_TRUE(document.Joliet());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"ABCDE"}));
}

TEST_F(TreeLoad, SectorsAreReservedAndCountedOncePerExtent) {
    NeritISOControl& document =
        Open(test::PlainImage({test::FileRecord("EMPTY", 0, 0), test::FileRecord("TWO", 30, 2049),
                               test::FileRecord("SHARED1", 40, 4096),
                               test::FileRecord("SHARED2", 40, 4096)})
                 .Image());
    const auto& children = document.Root()->Children();
    ASSERT_EQ(children.size(), 4U);
    EXPECT_EQ(children[0]->Extent(), nullptr);
    EXPECT_EQ(children[0]->SectorCount(), 0U);
    EXPECT_EQ(children[1]->SectorCount(), 2U);
    ASSERT_EQ(children[2]->Extent(), children[3]->Extent());
    EXPECT_EQ(children[2]->Extent()->refCount, 2U);
    // 17 for the system area and descriptors, 2 for the root, 2 and 2 for the files' data.
    EXPECT_EQ(document.UsedSectors(), 17U + 2 + 2 + 2);
    // Releasing one of two owners keeps the shared sectors reserved; the second release frees both
    // sectors.
    children[2]->Release();
    EXPECT_EQ(document.UsedSectors(), 17U + 2 + 2 + 2);
    children[3]->Release();
    EXPECT_EQ(document.UsedSectors(), 17U + 2 + 2);
    EXPECT_EQ(document.SectorMap().UsedSectors(), 16U + 2 + 1 + 2);
}

struct DamagedEntry {
    const char* what;
    DirRecord record;
};

DirRecord WithIdLength(DirRecord record, std::uint8_t idLength) {
    record.idLengthOverride = idLength;
    return record;
}

TEST_F(TreeLoad, DamagedEntriesAreLeftOutAndNoted) {
    // Each case sits between GOOD at 50 and AFTER at 51: OVERLAP's 8192 bytes from sector 49 cover
    // both, FAR's two sectors start at the last sector an image can have, and LOOP points back at
    // the root.
    const DamagedEntry cases[] = {
        {"identifier past its record", WithIdLength(test::FileRecord("IDPASTEND", 30, 1), 200)},
        {"runs into data of another entry", test::FileRecord("OVERLAP", 49, 8192)},
        {"beyond the largest image", test::FileRecord("FAR", iso::kMaxImageSectors - 1, 4096)},
        {"loop back to its parent", test::DirectoryRecord("LOOP", kRoot)},
        {"directory beyond the end of the file", test::DirectoryRecord("GONE", 500)},
        {"directory of 4 GiB", test::DirectoryRecord("HUGE", 44, 0xFFFFFFFFU)},
        {"no directory extent", test::DirectoryRecord("NORECORDS", 45)},
        {"directory of no bytes", test::DirectoryRecord("NOBYTES", 46, 0)},
    };
    for (const DamagedEntry& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        ImageBuilder image = test::PlainImage(
            {test::FileRecord("GOOD", 50, 2048), damaged.record, test::FileRecord("AFTER", 51, 1)});
        NeritISOControl& document = Open(image.Image());
        EXPECT_EQ(RootNames(), (std::vector<std::string>{"GOOD", "AFTER"}));
        ASSERT_EQ(document.DamagedEntries(), 1U);
        // The diagnostic must contain the first four bytes of the damaged entry's name.
        const std::string name(damaged.record.identifier.begin(), damaged.record.identifier.end());
        EXPECT_NE(document.LoadDiagnostics()[0].find(name.substr(0, 4)), std::string::npos)
            << document.LoadDiagnostics()[0];
        // What the left-out entry had taken is given back.
        EXPECT_EQ(document.UsedSectors(), 17U + 2 + 1 + 1);
    }
}

TEST_F(TreeLoad, RecordRunningPastItsSectorIsLeftOut) {
    // Fill the root's first sector up to 2014 bytes, then let a record run 66 bytes past it.
    std::vector<DirRecord> records = {test::FileRecord("GOOD", 50, 1)};
    // Self and parent take 34 bytes each, GOOD takes 38 with its identifier padded to an even
    // length, and each F record takes 36: 68 + 38 + 53 × 36 = 2014.
    for (int i = 0; i < 53; ++i) {
        records.push_back(test::FileRecord("F" + std::to_string(10 + i), 0, 0));
    }
    ImageBuilder image = test::PlainImage(records);
    Bytes crossing = test::EncodeRecord(test::FileRecord("CROSSING", 51, 1));
    // A length byte of 100 at offset 2014 makes the record end at 2114, 66 bytes into the next
    // sector.
    crossing[0] = 100;
    image.Put(std::uint64_t{kRoot} * 2048 + 2014, crossing);
    NeritISOControl& document = Open(image.Image());
    EXPECT_EQ(document.Root()->Children().size(), 54U);
    ASSERT_EQ(document.DamagedEntries(), 1U);
    // Only the name bytes within the sector are known.
    EXPECT_EQ(document.LoadDiagnostics()[0], "left out /C: damaged directory record");
}

TEST_F(TreeLoad, SharedSubdirectoryIsWalkedOnce) {
    // ONE and TWO both point at the directory at sector 30, whose INNER at 31 holds BACK, pointing
    // at 30 again.
    ImageBuilder image =
        test::PlainImage({test::DirectoryRecord("ONE", 30), test::DirectoryRecord("TWO", 30)});
    image.Directory(
        30, {test::SelfRecord(30), test::ParentRecord(kRoot), test::DirectoryRecord("INNER", 31)});
    image.Directory(
        31, {test::SelfRecord(31), test::ParentRecord(30), test::DirectoryRecord("BACK", 30)});
    NeritISOControl& document = Open(image.Image());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"ONE"}));
    const auto& one = static_cast<const NeritISONodeTree&>(*document.Root()->Children()[0]);
    ASSERT_EQ(one.Children().size(), 1U);
    EXPECT_TRUE(static_cast<const NeritISONodeTree&>(*one.Children()[0]).Children().empty());
    // TWO and BACK are the two entries left out, because each would walk sector 30 a second time.
    EXPECT_EQ(document.DamagedEntries(), 2U);
}

TEST_F(TreeLoad, NestingIsCutAtTheDepthLimit) {
    // Builds a chain 20 levels deeper than the guard allows; the last directory holds only its
    // self and parent records.
    constexpr std::uint32_t kLevels = DirectoryLoadGuard::kMaxDepth + 20;
    ImageBuilder image =
        test::PlainImage({test::DirectoryRecord("D", kRoot + 1)}, kRoot + kLevels + 2);
    for (std::uint32_t level = 1; level <= kLevels; ++level) {
        const std::uint32_t sector = kRoot + level;
        image.Directory(sector, {test::SelfRecord(sector), test::ParentRecord(sector - 1),
                                 test::DirectoryRecord("D", sector + 1)});
    }
    image.Directory(kRoot + kLevels + 1,
                    {test::SelfRecord(kRoot + kLevels + 1), test::ParentRecord(kRoot + kLevels)});
    NeritISOControl& document = Open(image.Image());
    // Depth starts at 1 for the root and follows the first child down to a folder that has none.
    std::uint32_t depth = 1;
    for (const NeritISONodeTree* folder = document.Root(); !folder->Children().empty(); ++depth) {
        folder = static_cast<const NeritISONodeTree*>(folder->Children()[0].get());
    }
    EXPECT_EQ(depth, DirectoryLoadGuard::kMaxDepth);
    // Only the cut is noted, not each of the levels below it.
    EXPECT_EQ(document.DamagedEntries(), 1U);
}

TEST_F(TreeLoad, ExtendedAttributeBlocksPrecedeADirectorysRecords) {
    DirRecord folder = test::DirectoryRecord("XA", 30);
    // One extended attribute block at sector 30 comes first, so the directory's records are
    // written at 31.
    folder.extAttrLength = 1;
    ImageBuilder image = test::PlainImage({folder});
    image.Directory(
        31, {test::SelfRecord(30), test::ParentRecord(kRoot), test::FileRecord("INSIDE", 40, 1)});
    NeritISOControl& document = Open(image.Image());
    ASSERT_EQ(RootNames(), (std::vector<std::string>{"XA"}));
    const auto& xa = static_cast<const NeritISONodeTree&>(*document.Root()->Children()[0]);
    ASSERT_EQ(xa.Children().size(), 1U);
    EXPECT_EQ(xa.Children()[0]->Name(), "INSIDE");
    // SectorCount covers the attribute block and the sector holding the records.
    EXPECT_EQ(xa.SectorCount(), 2U);
    EXPECT_EQ(xa.ExtAttrLength(), 1U);
}

}  // namespace
}  // namespace nerit
