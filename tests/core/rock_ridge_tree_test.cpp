// Hostile Rock Ridge and multi-extent records at the tree level: byte-built images whose names,
// continuation areas and relocation links lie. Each opens, nothing escapes its folder, names
// fall back to the ISO ones, and loops end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/image_builder.h"
#include "tests/support/susp_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

// The root directory sits in sector 18, after the primary descriptor at 16 and the terminator at
// 17. The 64 sectors reach past sector 40, where the case files point.
constexpr std::uint32_t kRoot = 18;
constexpr std::uint32_t kSectors = 64;

// Takes the record by value and returns it with its system use area replaced, so the case table
// can decorate a builder record inline.
DirRecord WithSystemUse(DirRecord record, SuspBytes systemUse) {
    record.systemUse = std::move(systemUse);
    return record;
}

// A Rock Ridge image: the root's "." record declares it; sectors 20 on are the case's.
struct HostileCase {
    // The instantiation below turns this into the test name suffix.
    const char* name;
    // Appended to the root after its "." and ".." records.
    std::vector<DirRecord> entries;
    // Extra directories, each written at the sector paired with it.
    std::vector<std::pair<std::uint32_t, std::vector<DirRecord>>> folders;
    // The names the root's children must report, in order. A refused Rock Ridge name leaves the
    // ISO name without its ";1" version.
    std::vector<std::string> rootNames;
};

std::vector<HostileCase> Cases() {
    return {
        {"DotDotName", {WithSystemUse(FileRecord("A.TXT;1", 40, 3), Nm(0, ".."))}, {}, {"A.TXT"}},
        {"SlashName", {WithSystemUse(FileRecord("B.TXT;1", 40, 3), Nm(0, "a/b"))}, {}, {"B.TXT"}},
        {"NulName",
         {WithSystemUse(FileRecord("C.TXT;1", 40, 3), Nm(0, std::string_view("a\0b", 3)))},
         {},
         {"C.TXT"}},
        {"GoodName",
         {WithSystemUse(FileRecord("D.TXT;1", 40, 3), Nm(0, "Mixed Case"))},
         {},
         {"Mixed Case"}},
        {"ContinuationLoop",
         {WithSystemUse(FileRecord("E.TXT;1", 40, 3), Ce(kRoot, 0, 200))},
         {},
         {"E.TXT"}},
        {"ChildLinkToItsOwnFolder",
         {WithSystemUse(FileRecord("F;1", 0, 0), Concat({Nm(0, "f"), Cl(kRoot)}))},
         {},
         {}},
        {"ChildLinkOutsideTheImage",
         {WithSystemUse(FileRecord("G;1", 0, 0), Concat({Nm(0, "g"), Cl(100000)}))},
         {},
         {}},
        {"RelocationLoop",
         {WithSystemUse(FileRecord("H;1", 0, 0), Concat({Nm(0, "h"), Cl(20)})),
          WithSystemUse(DirectoryRecord("MOVED", 20), Re())},
         {{20,
           {SelfRecord(20), ParentRecord(kRoot),
            WithSystemUse(FileRecord("I;1", 0, 0), Concat({Nm(0, "i"), Cl(20)}))}}},
         {"h"}},
    };
}

class HostileRockRidge : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRockRidge, OpensWithNamesThatFallBack) {
    const HostileCase& c = GetParam();
    ImageBuilder image(kSectors);
    // The primary descriptor at 16 names the root at kRoot, and the terminator at 17 ends the
    // descriptor set.
    image.Primary(16, "RR", SelfRecord(kRoot));
    image.Terminator(17);
    // SP first and ER after it in the root's "." record declare Rock Ridge for the whole image,
    // which RockRidge() must then report.
    std::vector<DirRecord> records = {
        WithSystemUse(SelfRecord(kRoot), Concat({Sp(0), Er("RRIP_1991A")})), ParentRecord(kRoot)};
    records.insert(records.end(), c.entries.begin(), c.entries.end());
    image.Directory(kRoot, records);
    // Writes each case's extra folders, so a case can place directories at sector 20 and on.
    for (const auto& [lba, folder] : c.folders) {
        image.Directory(lba, folder);
    }
    const TempDir dir;
    NeritISOControl document;
    ASSERT_EQ(document.Open(dir.Write("rr.iso", image.Image())), ResultCode::kSuccess);
    EXPECT_TRUE(document.RockRidge());
    std::vector<std::string> names;
    for (const auto& child : document.Root()->Children()) {
        names.push_back(child->Name());
        // A slash in any child name would let the entry reach outside its folder.
        EXPECT_EQ(child->Name().find('/'), std::string::npos);
    }
    EXPECT_EQ(names, c.rootNames);
}

// The name generator makes each case's name the test's suffix, so a failure names the hostile
// image directly.
INSTANTIATE_TEST_SUITE_P(Images, HostileRockRidge, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// The first BIG.BIN record carries the multi-extent flag with 2 sectors at 40, and its same-named
// follow-up lies lower, at 30, with 100 bytes. The tree must join them into one child of 4196
// bytes whose extents keep record order, while NEXT.BIN stays a separate file.
TEST(MultiExtent, ExtentsApartReadAsOneFile) {
    ImageBuilder image(kSectors);
    image.Primary(16, "ME", SelfRecord(kRoot));
    image.Terminator(17);
    DirRecord first = FileRecord("BIG.BIN;1", 40, 2 * 2048);
    first.flags = iso::kFileFlagMultiExtent;
    image.Directory(kRoot, {SelfRecord(kRoot), ParentRecord(kRoot), first,
                            FileRecord("BIG.BIN;1", 30, 100), FileRecord("NEXT.BIN;1", 50, 5)});
    const TempDir dir;
    NeritISOControl document;
    ASSERT_EQ(document.Open(dir.Write("me.iso", image.Image())), ResultCode::kSuccess);
    const auto& children = document.Root()->Children();
    ASSERT_EQ(children.size(), 2U);
    EXPECT_EQ(children[0]->Name(), "BIG.BIN");
    EXPECT_EQ(children[0]->DataSize(), 2U * 2048 + 100);
    const std::vector<DataExtent> extents = children[0]->DataExtents();
    ASSERT_EQ(extents.size(), 2U);
    EXPECT_EQ(extents[0].lba, 40U);
    EXPECT_EQ(extents[1].lba, 30U);
    EXPECT_EQ(extents[1].bytes, 100U);
    EXPECT_EQ(children[1]->DataSize(), 5U);
}

}  // namespace
}  // namespace nerit::test
