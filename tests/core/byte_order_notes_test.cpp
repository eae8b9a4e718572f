// Directory records whose little- and big-endian halves disagree: the image opens with the
// little-endian values, and its load diagnostics hold one line per field and place, however
// many records disagree, after the damage found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::DirRecord;
using test::ImageBuilder;

constexpr std::uint32_t kRoot = test::kRootSector;
constexpr std::uint32_t kRootSectors = 7;  // room for 300 short records
// SUB starts right after the root's seven sectors.
constexpr std::uint32_t kSub = kRoot + kRootSectors;

// Offsets the big-endian extent by 1000 and the length by 77, so each chosen field disagrees while
// the little-endian halves keep the record's real values.
DirRecord Disagreeing(DirRecord record, bool extent, bool dataLength) {
    if (extent) {
        record.extentBigEndian = record.extent + 1000;
    }
    if (dataLength) {
        record.dataLengthBigEndian = record.dataLength + 77;
    }
    return record;
}

// Zero-pads to three digits, for example 7 gives F007.
std::string Numbered(const char* prefix, int i) {
    std::string digits = std::to_string(i);
    digits.insert(0, 3 - digits.size(), '0');
    return prefix + digits;
}

// Sector 16 primary with root, 17 terminator, kRoot the root holding `entries` and then the
// folder SUB at kSub holding `inSub`.
ImageBuilder Image(const DirRecord& root, std::vector<DirRecord> entries,
                   const std::vector<DirRecord>& inSub) {
    ImageBuilder image(kSub + 40);
    image.Primary(16, "TEST", root);
    image.Terminator(17);
    // Self and parent declare the full seven sectors, so every record of the 300-file case is
    // read; SUB is appended after the caller's entries.
    entries.insert(entries.begin(), {test::SelfRecord(kRoot, kRootSectors * iso::kSectorSize),
                                     test::ParentRecord(kRoot, kRootSectors * iso::kSectorSize)});
    entries.push_back(test::DirectoryRecord("SUB", kSub));
    image.Directory(kRoot, entries);
    std::vector<DirRecord> sub = {test::SelfRecord(kSub), test::ParentRecord(kRoot)};
    sub.insert(sub.end(), inSub.begin(), inSub.end());
    image.Directory(kSub, sub);
    return image;
}

// Every file of records is in the folder with its little-endian extent and length.
void ExpectLittleEndianValues(const NeritISONodeTree& folder,
                              const std::vector<DirRecord>& records) {
    for (const DirRecord& record : records) {
        // Only files are checked here; the caller looks up SUB itself.
        if ((record.flags & iso::kFileFlagDirectory) != 0) {
            continue;
        }
        const std::string name(record.identifier.begin(), record.identifier.end());
        const NeritISONodeObject* entry = folder.FindChild(name);
        ASSERT_NE(entry, nullptr) << name;
        // A zero-length file is expected to report LBA 0 whatever its extent says.
        EXPECT_EQ(entry->Lba(), record.dataLength == 0 ? 0 : record.extent) << name;
        EXPECT_EQ(entry->Size(), record.dataLength) << name;
    }
}

TEST(ByteOrderNotes, OneLinePerFieldAndPlaceAfterTheDamage) {
    const DirRecord root = test::SelfRecord(kRoot, kRootSectors * iso::kSectorSize);
    std::vector<DirRecord> many;
    // 300 empty files, each disagreeing in both fields.
    for (int i = 0; i < 300; ++i) {
        many.push_back(Disagreeing(test::FileRecord(Numbered("F", i), 0, 0), true, true));
    }
    const std::string orders = " differently in little- and big-endian order";
    struct Case {
        const char* label;
        DirRecord root;
        std::vector<DirRecord> entries;
        std::vector<DirRecord> inSub;
        std::vector<std::string> expected;
    };
    // In the fourth case the 300 root files plus C and D in SUB give 302 extent disagreements but
    // only 300 length ones, C and D agreeing on length, and each field still makes one line. In
    // the last case LOOP points back at the root and is left out, and its line comes before both
    // byte-order lines.
    const Case cases[] = {
        {"records that agree give no line", root, {test::FileRecord("A", 50, 5)}, {}, {}},
        {"one record names its entry",
         root,
         {test::FileRecord("A", 50, 5), Disagreeing(test::FileRecord("B", 51, 5), false, true)},
         {},
         {"the directory record of /B gives its data length" + orders +
          "; the little-endian value is used"}},
        {"the root record of the volume descriptor",
         Disagreeing(root, true, false),
         {test::FileRecord("A", 50, 5)},
         {},
         {"the volume descriptor's root record gives its extent location" + orders +
          "; the little-endian value is used"}},
        {"records in every folder count together, the first named",
         root,
         many,
         {Disagreeing(test::FileRecord("C", 52, 3), true, false),
          Disagreeing(test::FileRecord("D", 53, 3), true, false)},
         {"302 directory records give their extent location" + orders +
              ", the first that of /F000; the little-endian values are used",
          "300 directory records give their data length" + orders +
              ", the first that of /F000; the little-endian values are used"}},
        {"damage comes first and keeps its count",
         Disagreeing(root, false, true),
         {test::DirectoryRecord("LOOP", kRoot),
          Disagreeing(test::FileRecord("E", 54, 4), true, false)},
         {},
         {"left out /LOOP: not a usable directory (a loop, a shared or too deep directory, or "
          "no records)",
          "the volume descriptor's root record gives its data length" + orders +
              "; the little-endian value is used",
          "the directory record of /E gives its extent location" + orders +
              "; the little-endian value is used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TempDir dir;
        // A new document per case, so no earlier case's lines carry over.
        NeritISOControl document;
        ASSERT_EQ(document.Open(dir.Write("image.iso", Image(c.root, c.entries, c.inSub).Image())),
                  ResultCode::kSuccess);
        // The whole list in order, so an extra, missing or reordered line fails.
        EXPECT_EQ(document.LoadDiagnostics(), c.expected);
        // UnlistedDamage stays 0 in every case, the left-out LOOP included.
        EXPECT_EQ(document.UnlistedDamage(), 0U);
        // The tree stands on the little-endian halves.
        ExpectLittleEndianValues(*document.Root(), c.entries);
        const NeritISONodeObject* sub = document.Root()->FindChild("SUB");
        ASSERT_NE(sub, nullptr);
        // SUB's own record agrees in both halves, so its LBA must be exactly kSub.
        EXPECT_EQ(sub->Lba(), kSub);
        ExpectLittleEndianValues(static_cast<const NeritISONodeTree&>(*sub), c.inSub);
    }
}

TEST(ByteOrderNotes, AnotherImageStartsAfresh) {
    const test::TempDir dir;
    const DirRecord root = test::SelfRecord(kRoot, kRootSectors * iso::kSectorSize);
    NeritISOControl document;
    ASSERT_EQ(
        document.Open(dir.Write(
            "a.iso",
            Image(root, {Disagreeing(test::FileRecord("A", 50, 5), true, true)}, {}).Image())),
        ResultCode::kSuccess);
    // A disagrees in both fields, which gives two lines; reopening the same object with a clean
    // image must clear them.
    EXPECT_EQ(document.LoadDiagnostics().size(), 2U);
    ASSERT_EQ(
        document.Open(dir.Write("b.iso", Image(root, {test::FileRecord("A", 50, 5)}, {}).Image())),
        ResultCode::kSuccess);
    EXPECT_TRUE(document.LoadDiagnostics().empty());
}

}  // namespace
}  // namespace nerit
