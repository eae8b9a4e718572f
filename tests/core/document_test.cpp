/*
 * Checks how NeritISOControl opens images that ImageBuilder assembles in memory: which ResultCode
 * each malformed image gives, and that a failed open leaves an empty document. For good images it
 * checks which descriptors, volume name, tree and sector total are kept, and when a supplementary
 * descriptor makes the tree Joliet. It also checks what New starts with, traces whole-sector
 * rounding and the size limit through AddBytes and AddSectors, and pins the text ResultMessage
 * gives for each code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <utility>

#include "core/image_containers.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::Bytes;
using test::ImageBuilder;
using test::TempDir;

std::vector<std::string> ChildNames(const NeritISONodeTree& folder) {
    std::vector<std::string> names;
    for (const auto& child : folder.Children()) {
        names.push_back(child->Name());
    }
    return names;
}

struct OpenFailure {
    const char* what;
    Bytes bytes;
    ResultCode expected;
};

std::vector<OpenFailure> OpenFailures() {
    std::vector<OpenFailure> cases;
    // Sixty-four sectors of spaces hold no descriptor signature anywhere.
    cases.push_back({"no signature", Bytes(64 * 2048, 0x20), ResultCode::kNotImageFile});
    {
        ImageBuilder image(17);
        image.Primary(16, "T", test::SelfRecord(18));
        cases.push_back(
            {"ends after the primary descriptor", image.Image(), ResultCode::kNoTerminator});
    }
    {
        ImageBuilder image = test::PlainImage({});
        image.Put(17 * 2048, Bytes(2048, 0));  // not a descriptor: the scan ends here
        cases.push_back(
            {"no terminator before a non-descriptor", image.Image(), ResultCode::kNoTerminator});
    }
    {
        // The root record points at sector 40 of an image that ends earlier, so reading the root
        // fails.
        ImageBuilder image = test::PlainImage({}, 19);
        image.Put(16 * 2048 + iso::kVdRootRecord, test::EncodeRecord(test::SelfRecord(40)));
        cases.push_back({"root extent beyond the end", image.Image(), ResultCode::kReadFailed});
    }
    {
        // Sector 18 is never written, so the root extent holds no directory records.
        ImageBuilder image(24);
        image.Primary(16, "T", test::SelfRecord(18));
        image.Terminator(17);
        cases.push_back(
            {"root extent without records", image.Image(), ResultCode::kInvalidDirectory});
    }
    {
        ImageBuilder image = test::PlainImage({});
        // Overwrites the root record's length byte with 20, less than a directory record's 33-byte
        // fixed part.
        image.Put8(16 * 2048 + iso::kVdRootRecord, 20);
        cases.push_back({"root record too short", image.Image(), ResultCode::kInvalidFileEntry});
    }
    return cases;
}

// After every failure the document holds only the 16 system-area sectors, has no source and an
// empty sector map; a file that does not exist is also answered kNotImageFile.
TEST(DocumentOpen, FailuresLeaveTheDocumentEmpty) {
    const TempDir dir;
    for (const OpenFailure& failure : OpenFailures()) {
        SCOPED_TRACE(failure.what);
        NeritISOControl document;
        EXPECT_EQ(document.Open(dir.Write("image.iso", failure.bytes)), failure.expected);
        EXPECT_FALSE(document.HasImage());
        EXPECT_EQ(document.Source(), nullptr);
        EXPECT_EQ(document.UsedSectors(), 16U);
        EXPECT_EQ(document.SectorMap().UsedSectors(), 0U);
    }
    NeritISOControl document;
    EXPECT_EQ(document.Open(dir.File("missing.iso")), ResultCode::kNotImageFile);
}

TEST(DocumentOpen, KeepsDescriptorsNameAndSectorTotal) {
    const TempDir dir;
    ImageBuilder image = test::PlainImage({test::FileRecord("README.TXT;1", 30, 5000)});
    NeritISOControl document;
    ASSERT_EQ(document.Open(dir.Write("image.iso", image.Image())), ResultCode::kSuccess);
    EXPECT_FALSE(document.IsUntitled());
    EXPECT_FALSE(document.Modified());
    EXPECT_FALSE(document.Joliet());
    EXPECT_EQ(document.Descriptors().primaryIndex, 16U);
    EXPECT_EQ(document.Descriptors().terminatorIndex, 17U);
    // The padding of the identifier stays part of the name.
    EXPECT_EQ(document.VolumeName(), "TEST" + std::string(28, ' '));
    EXPECT_EQ(document.Root()->Name(), document.VolumeName());
    EXPECT_EQ(ChildNames(*document.Root()), (std::vector<std::string>{"README.TXT"}));
    // 17 up to the terminator, two for the root directory, three for the file.
    EXPECT_EQ(document.UsedSectors(), 17U + 2 + 3);
}

// An image read from a source that has no file name (a drive, memory) loads the same tree,
// and stays untitled, so that saving it asks where to.
TEST(DocumentOpen, FromASourceWithoutAName) {
    const TempDir dir;
    ImageBuilder image = test::PlainImage({test::FileRecord("README.TXT;1", 30, 5000)});
    auto container = std::make_unique<NeritISOFile>();
    ASSERT_TRUE(container->Open(dir.Write("image.iso", image.Image()), "rb"));
    NeritISOControl document;
    // An empty name makes the document untitled even though the open succeeds.
    ASSERT_EQ(document.Open(std::move(container), {}), ResultCode::kSuccess);
    EXPECT_TRUE(document.IsUntitled());
    EXPECT_EQ(document.Source()->KindName(), "iso");
    EXPECT_EQ(ChildNames(*document.Root()), (std::vector<std::string>{"README.TXT"}));
    // Opening with no container fails and leaves no image behind.
    EXPECT_EQ(document.Open(nullptr, {}), ResultCode::kNotImageFile);
    EXPECT_FALSE(document.HasImage());
}

// %/@, %/C and %/E are the Joliet escape sequences; bytes after %/E do not matter, while %/X and
// blanks leave the primary tree in use. Each Joliet image carries different names in its two
// trees, so the chosen one shows in the root's children.
TEST(DocumentOpen, PrefersAJolietSupplementaryDescriptor) {
    struct Case {
        const char* escapes;
        bool joliet;
    };
    const Case cases[] = {
        {"%/@", true}, {"%/C", true}, {"%/E\x01\x02", true}, {"%/X", false}, {"   ", false}};
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapes);
        ImageBuilder image = test::JolietImage({});
        image.Put(17 * 2048 + iso::kVdEscapeSequences, test::Id(c.escapes));
        test::DirRecord joliet = test::FileRecord("", 40, 10);
        joliet.identifier = test::JolietId(u"Jöliet name.txt");
        image.Directory(test::kJolietRootSector,
                        {test::SelfRecord(test::kJolietRootSector),
                         test::ParentRecord(test::kJolietRootSector), joliet});
        image.Directory(20, {test::SelfRecord(20), test::ParentRecord(20),
                             test::FileRecord("PRIMARY.TXT;1", 40, 10)});
        NeritISOControl document;
        ASSERT_EQ(document.Open(dir.Write("image.iso", image.Image())), ResultCode::kSuccess);
        EXPECT_EQ(document.Joliet(), c.joliet);
        EXPECT_EQ(ChildNames(*document.Root()),
                  std::vector<std::string>{c.joliet ? "Jöliet name.txt" : "PRIMARY.TXT"});
        EXPECT_EQ(document.VolumeName(),
                  c.joliet ? "Joliet Test     " : "TEST" + std::string(28, ' '));
    }
}

// Both supplementaries share one root. Whichever order they come in, index 18 is kept as the
// supplementary and decides Joliet. The type 3 descriptors at 19 and 20 are skipped on the way to
// the terminator at 21.
TEST(DocumentOpen, TheLastSupplementaryDescriptorCountsAndOthersArePassedOver) {
    const TempDir dir;
    for (const bool jolietLast : {true, false}) {
        ImageBuilder image(40);
        image.Primary(16, "TEST", test::SelfRecord(22));
        image.Supplementary(17, u"J", test::SelfRecord(22), jolietLast ? "xyz" : "%/E");
        image.Supplementary(18, u"J", test::SelfRecord(22), jolietLast ? "%/E" : "xyz");
        image.Descriptor(19, 3);  // partition descriptors
        image.Descriptor(20, 3);
        image.Terminator(21);
        image.Directory(22, {test::SelfRecord(22), test::ParentRecord(22)});
        NeritISOControl document;
        ASSERT_EQ(document.Open(dir.Write("image.iso", image.Image())), ResultCode::kSuccess);
        EXPECT_EQ(document.Joliet(), jolietLast);
        EXPECT_EQ(document.Descriptors().supplementaryIndex, 18U);
        EXPECT_EQ(document.Descriptors().terminatorIndex, 21U);
    }
}

// A new document counts 21 sectors and names its root from the date and time. It has no source to
// read, so ReadSectors fails with kCannotOpenFile, and after Close it fails with kNoImage.
TEST(DocumentNew, StartsAnEmptyUntitledJolietImage) {
    NeritISOControl document;
    ASSERT_EQ(document.New(), ResultCode::kSuccess);
    EXPECT_TRUE(document.HasImage());
    EXPECT_TRUE(document.IsUntitled());
    EXPECT_TRUE(document.Joliet());
    EXPECT_EQ(document.UsedSectors(), 21U);
    EXPECT_TRUE(std::regex_match(document.Root()->Name(), std::regex(R"(20\d{6}_\d{4})")));
    std::vector<std::uint8_t> buffer;
    EXPECT_EQ(document.ReadSectors(16, 1, buffer), ResultCode::kCannotOpenFile);
    document.Close();
    EXPECT_EQ(document.ReadSectors(16, 1, buffer), ResultCode::kNoImage);
}

TEST(DocumentSectorTotal, AddsAndTakesOffInWholeSectors) {
    NeritISOControl document;
    document.New();
    struct Step {
        std::uint32_t bytes;
        SizeChange direction;
        ResultCode result;
        std::uint32_t total;
    };
    // Bytes round up to whole sectors both ways. 3000000000 bytes is 1464843.75 sectors, so
    // 1464844. 2049 bytes takes off 2. 4294967295 bytes adds 2097152. A second add of that size
    // would pass the limit, so it gives kNoSpace and changes nothing. Taking off 3000000000 bytes
    // removes 1464844 and leaves 19. Taking 20 more sectors would go below zero and is refused.
    const Step steps[] = {
        {3000000000U, SizeChange::kAdd, ResultCode::kSuccess, 21 + 1464844},
        {2049, SizeChange::kTakeOff, ResultCode::kSuccess, 21 + 1464842},
        {4294967295U, SizeChange::kAdd, ResultCode::kSuccess, 21 + 1464842 + 2097152},
        {4294967295U, SizeChange::kAdd, ResultCode::kNoSpace, 21 + 1464842 + 2097152},
        {4294967295U, SizeChange::kTakeOff, ResultCode::kSuccess, 21 + 1464842},
        {3000000000U, SizeChange::kTakeOff, ResultCode::kSuccess, 19},
        {2048 * 20, SizeChange::kTakeOff, ResultCode::kNoSpace, 19},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(document.AddBytes(step.bytes, step.direction), step.result);
        EXPECT_EQ(document.UsedSectors(), step.total);
    }
    // 19 plus the remainder reaches kMaxImageSectors exactly, so even one more sector is refused.
    EXPECT_EQ(document.AddSectors(iso::kMaxImageSectors - 19), ResultCode::kSuccess);
    EXPECT_EQ(document.AddSectors(1), ResultCode::kNoSpace);
    EXPECT_EQ(document.UsedSectors(), iso::kMaxImageSectors);
}

TEST(ResultMessageTest, TableOfMessages) {
    // Codes with no message, including 99 past the end of the table, give an empty string.
    const std::pair<std::uint32_t, const char*> table[] = {
        {0, "ISO action is succeed"},
        {1, "ISO action is Failed"},
        {2, "Can't find the file or file isn't CD image file!"},
        {3, "The ISO file size doesn't align with 2048"},
        {4, "The ISO file size must be large 32K"},
        {5, "Fail to read the ISO file"},
        {6, "Missing primary volumn in the ISO file"},
        {7, "Missing supplement volumn in the ISO file"},
        {8, "Missing terminate volumn in the ISO file"},
        {9, "Can't open file"},
        {10, "No file has been opened!"},
        {11, "Found an invalid directory in the ISO file!"},
        {12, "Found an invalid file entry in the ISO file!"},
        {13, "Can't load the specified file"},
        {14, "Added file is too large"},
        {15, "Added file has already been existed"},
        {16, "No enough space to add file or directory!"},
        {17, "Not found bootable volume!"},
        {18, ""},
        {19, ""},
        {20, "Invalid boot image file!"},
        {21, ""},
        {22, ""},
        {23, ""},
        {24, "No enough disk space!"},
        {25, ""},
        {26, "Can't find an ISO volume in the source image file!"},
        {27, "The floppy disk isn't a 1.2M, 1.44M or 2.88M disk!"},
        {28, "Can't create the boot image file!"},
        {29, "No disk in driver"},
        {30, ""},
        {31, "Can't write CD image file!"},
        {32, "Fail to write the disc"},
        {33, "The disc differs from the image"},
        {34, ""},
        {99, ""},
    };
    for (const auto& [code, message] : table) {
        EXPECT_EQ(ResultMessage(static_cast<ResultCode>(code)), message) << code;
    }
}

}  // namespace
}  // namespace nerit
