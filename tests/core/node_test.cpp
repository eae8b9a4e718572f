/*
 * Tests document nodes: files and folders loaded from disk, copied from other nodes or added as
 * children, and the sectors each charges to its document and gives back. A fixture gives each test
 * a new document and a temporary directory. Some tests instead open an image that the support
 * builders write into that directory. Many checks compare UsedSectors before and after a load,
 * copy, add or release. Others compare directory sizes with 2048-byte sectors and with the primary
 * and Joliet records of the children.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_file.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::TempDir;

// A sparse file of the given length, with its modification time set.
std::string MakeFile(const TempDir& dir, const std::string& name, std::uint64_t length,
                     std::int64_t modified = 1070978700) {
    // Truncating the empty file extends it to length without writing any data, and then both
    // access and modification times are set to modified.
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).close();
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
}

class Nodes : public ::testing::Test {
  protected:
    // Each test starts from a new empty document, and failing to create it stops the test.
    void SetUp() override { ASSERT_EQ(document_.New(), ResultCode::kSuccess); }
    NeritISONodeTree& Root() { return *document_.Root(); }

    // dir_ is declared first, so it is built before document_ and destroyed after it.
    TempDir dir_;
    NeritISOControl document_;
};

TEST_F(Nodes, LoadFromDiskTakesFilesAsLargeAsAnImageHolds) {
    struct Case {
        std::uint64_t length;
        ResultCode result;
        std::uint32_t sectors;
    };
    // Sectors are the length rounded up to 2048 bytes: 2^32 - 1 bytes need 2097152 and 5 GiB need
    // 2621440, while one byte past the largest image is refused and charges nothing.
    const Case cases[] = {
        {0, ResultCode::kSuccess, 0},
        {4294967295ULL, ResultCode::kSuccess, 2097152},
        // Saved in several extents.
        {5ULL << 30U, ResultCode::kSuccess, 2621440},
        {std::uint64_t{iso::kMaxImageSectors} * iso::kSectorSize + 1, ResultCode::kFileTooLarge, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t before = document_.UsedSectors();
        NeritISONodeFile file(document_, &Root(), "");
        EXPECT_EQ(file.LoadFromDisk(MakeFile(dir_, "file.bin", c.length)), c.result) << c.length;
        EXPECT_EQ(document_.UsedSectors() - before, c.sectors) << c.length;
        // Release must give back every sector the load charged, and a failed load leaves nothing
        // to give back.
        file.Release();
        EXPECT_EQ(document_.UsedSectors(), before);
    }
    NeritISONodeFile file(document_, &Root(), "");
    // A path that does not exist and an empty path fail with different codes.
    EXPECT_EQ(file.LoadFromDisk(dir_.File("missing")), ResultCode::kCannotLoadFile);
    EXPECT_EQ(file.LoadFromDisk(""), ResultCode::kFailed);
}

TEST_F(Nodes, FileFromDiskKeepsItsNameDateAndSource) {
    const std::string path = MakeFile(dir_, "report.doc", 5000, 1070978700);
    NeritISOControl opened;
    ASSERT_EQ(opened.Open(dir_.Write("image.iso", test::PlainImage({}).Image())),
              ResultCode::kSuccess);
    NeritISONodeFile file(opened, opened.Root(), "");
    ASSERT_EQ(file.LoadFromDisk(path), ResultCode::kSuccess);
    // Name, source path and size come from the file on disk; a plain file has no flags, and its
    // type is the text after the dot.
    EXPECT_EQ(file.Name(), "report.doc");
    EXPECT_EQ(file.SourcePath(), path);
    EXPECT_TRUE(file.FromDisk());
    EXPECT_EQ(file.Size(), 5000U);
    EXPECT_EQ(file.FileFlags(), 0);
    EXPECT_EQ(file.DateText(), "2003-12-09 14:05");
    EXPECT_EQ(file.TypeText(), "doc");
    // Loading alone marks the opened document modified and its root changed; the node is never
    // added with AddChild.
    EXPECT_TRUE(opened.Modified());
    EXPECT_TRUE(opened.Root()->Changed());
    file.SetChanged(false);
    EXPECT_FALSE(file.Changed());
    file.SetChanged(true);
    EXPECT_FALSE(file.Changed()) << "a node from disk keeps its flags";
}

TEST_F(Nodes, FolderFromDiskCountsTwoSectors) {
    NeritISONodeTree folder(document_, &Root(), "");
    // Constructing the folder already charges one sector, and loading it from disk adds a second.
    const std::uint32_t afterConstruction = document_.UsedSectors();
    ASSERT_EQ(folder.LoadFromDisk(dir_.Path()), ResultCode::kSuccess);
    EXPECT_EQ(folder.Size(), 2048U);
    EXPECT_EQ(folder.FileFlags(), iso::kFileFlagDirectory);
    EXPECT_EQ(document_.UsedSectors(), afterConstruction + 1);
    EXPECT_EQ(folder.Release(), ResultCode::kSuccess);
    EXPECT_EQ(document_.UsedSectors(), afterConstruction - 1) << "both sectors are given back";
    EXPECT_EQ(Root().Release(), ResultCode::kFailed) << "the root cannot be released";
}

TEST_F(Nodes, CopiesShareImageDataAndCountDiskData) {
    const std::string path = MakeFile(dir_, "disk.txt", 3000);
    // The image holds one file, DATA.BIN;1, at extent 30 with 10000 bytes.
    const test::ImageBuilder image = test::PlainImage({test::FileRecord("DATA.BIN;1", 30, 10000)});
    NeritISOControl opened;
    ASSERT_EQ(opened.Open(dir_.Write("image.iso", image.Image())), ResultCode::kSuccess);
    const NeritISONodeObject& source = *opened.Root()->Children()[0];

    NeritISONodeFile copy(opened, opened.Root(), "");
    const std::uint32_t before = opened.UsedSectors();
    // A copy of an image node points at the same extent, raising its count to 2, and its name
    // loses the ;1 suffix.
    ASSERT_EQ(copy.CopyFrom(source), ResultCode::kSuccess);
    EXPECT_EQ(copy.Extent(), source.Extent());
    EXPECT_EQ(source.Extent()->refCount, 2U);
    EXPECT_EQ(opened.UsedSectors(), before) << "shared data is not counted again";
    EXPECT_EQ(copy.Name(), "DATA.BIN");

    NeritISONodeFile fromDisk(opened, opened.Root(), "");
    // A 3000-byte disk file costs two sectors, and its copy, which keeps the source path, costs
    // two more.
    ASSERT_EQ(fromDisk.LoadFromDisk(path), ResultCode::kSuccess);
    NeritISONodeFile diskCopy(opened, opened.Root(), "");
    ASSERT_EQ(diskCopy.CopyFrom(fromDisk), ResultCode::kSuccess);
    EXPECT_EQ(diskCopy.SourcePath(), path);
    EXPECT_EQ(opened.UsedSectors(), before + 2 + 2);

    NeritISONodeTree folder(opened, opened.Root(), "");
    const std::uint32_t beforeFolder = opened.UsedSectors();
    // Copying the root gives a one-sector folder, and loading it charges one sector on top of the
    // one counted at construction.
    ASSERT_EQ(folder.CopyFrom(*opened.Root()), ResultCode::kSuccess);
    EXPECT_EQ(folder.Size(), 2048U);
    EXPECT_EQ(opened.UsedSectors(), beforeFolder + 1);
}

TEST_F(Nodes, TypeTextIsWhatFollowsTheFirstDot) {
    // Everything after the first dot is the type, so a double extension stays whole, while a
    // trailing dot or no dot gives nothing; folders never have a type.
    const std::pair<const char*, const char*> cases[] = {
        {"NOTES.TXT", "TXT"}, {"ARCHIVE.TAR.GZ", "TAR.GZ"}, {"README", ""}, {"trailing.", ""}};
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(NeritISONodeFile(document_, &Root(), name).TypeText(), type);
    }
    EXPECT_EQ(NeritISONodeTree(document_, &Root(), "dir.ext").TypeText(), "");
}

TEST_F(Nodes, DirectorySizesFollowTheRecordsOfItsChildren) {
    NeritISONodeTree folder(document_, &Root(), "");
    std::unique_ptr<NeritISONodeObject> readme =
        std::make_unique<NeritISONodeFile>(document_, &folder, "README.TXT");
    ASSERT_EQ(folder.AddChild(readme), ResultCode::kSuccess);
    // A record is 33 bytes plus the name, padded to even: the two dot records take 68, and
    // README.TXT takes 33 + 10 = 43, padded to 44, as a primary record, or 33 + 20 = 53, padded to
    // 54, in Joliet, where each character is two bytes.
    EXPECT_EQ(folder.PrimaryDirSize(), 68U + 44);
    EXPECT_EQ(folder.JolietDirSize(), 68U + 54);

    // A record that does not fit in the rest of a sector starts the next one.
    for (const auto& [fill, expected] : {std::pair{211, 2092}, std::pair{175, 2048}}) {
        NeritISONodeTree wide(document_, &Root(), "");
        // Six 255-byte names take 288 bytes each. With the 68 of the dot records and 244 for a
        // 211-byte name, the README.TXT record would end at 2084, so it starts the next sector and
        // the size is 2048 + 44 = 2092. A 175-byte name (208) lets all records end at exactly
        // 2048.
        std::vector<std::string> names(6, std::string(255, 'n'));
        names.push_back(std::string(static_cast<std::size_t>(fill), 'f'));
        names.push_back("README.TXT");
        for (const std::string& name : names) {
            std::unique_ptr<NeritISONodeObject> node =
                std::make_unique<NeritISONodeFile>(document_, &wide, name);
            ASSERT_EQ(wide.AddChild(node), ResultCode::kSuccess);
        }
        EXPECT_EQ(wide.PrimaryDirSize(), static_cast<std::uint64_t>(expected));
    }
}

TEST_F(Nodes, DirectorySizeCountsTheTreeOfTheDocument) {
    // Five 200-byte names need two sectors as Joliet records but one as primary records.
    std::vector<std::string> names;
    std::vector<test::DirRecord> records;
    for (int i = 0; i < 5; ++i) {
        // Primary records of 233, padded to 234, fit in one sector (68 + 5 × 234 = 1238). Joliet
        // records of 433, padded to 434, overflow after four, so the fifth starts a second sector:
        // 2048 + 434.
        names.push_back(std::string(199, 'x') + std::to_string(i));
        records.push_back(test::FileRecord(names.back(), 0, 0));
    }
    NeritISOControl plain;
    ASSERT_EQ(plain.Open(dir_.Write("plain.iso", test::PlainImage(records).Image())),
              ResultCode::kSuccess);
    EXPECT_EQ(plain.Root()->JolietDirSize(), 2048U + 434);
    // The opened plain image's root reports one sector, its primary size, while the same names in
    // a new document give two.
    EXPECT_EQ(plain.Root()->Size(), 2048U);

    NeritISONodeTree folder(document_, &Root(), "");
    for (const std::string& name : names) {
        std::unique_ptr<NeritISONodeObject> node =
            std::make_unique<NeritISONodeFile>(document_, &folder, name);
        ASSERT_EQ(folder.AddChild(node), ResultCode::kSuccess);
    }
    EXPECT_EQ(folder.Size(), 4096U);
}

TEST_F(Nodes, AddChildPastTheCapacityChangesNothing) {
    NeritISONodeTree folder(document_, &Root(), "");
    // Joliet records of 33 + 510 bytes, padded to 544, make 68 + 3 × 544 = 1700, so a fourth
    // record would need a second sector.
    const std::string name(255, 'y');
    // Fill the first sector's Joliet records, then leave no room for a second sector.
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<NeritISONodeObject> node =
            std::make_unique<NeritISONodeFile>(document_, &folder, name);
        ASSERT_EQ(folder.AddChild(node), ResultCode::kSuccess);
    }
    // Every remaining sector up to the image maximum is taken, so no second directory sector can
    // be charged.
    ASSERT_EQ(document_.AddSectors(iso::kMaxImageSectors - document_.UsedSectors()),
              ResultCode::kSuccess);
    const std::uint32_t total = document_.UsedSectors();
    std::unique_ptr<NeritISONodeObject> node =
        std::make_unique<NeritISONodeFile>(document_, &folder, name);
    EXPECT_EQ(folder.AddChild(node), ResultCode::kNoSpace);
    // A refused child stays with the caller's unique_ptr and changes no count, size or sector
    // total.
    EXPECT_NE(node, nullptr) << "the caller still owns the node";
    EXPECT_EQ(folder.Children().size(), 3U);
    EXPECT_EQ(folder.JolietDirSize(), 68U + 3 * 544);
    EXPECT_EQ(folder.Size(), 2048U);
    EXPECT_EQ(document_.UsedSectors(), total);
}

}  // namespace
}  // namespace nerit
