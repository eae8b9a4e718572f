// What the system area is taken for, and that the containers give its real bytes where
// their layout holds them.
#include <gtest/gtest.h>

#include <string_view>

#include "core/nerit_iso_control.h"
#include "core/system_area.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::Bytes;

// Builds a zero-filled system area of iso::kSystemAreaBytes with the listed offsets set to the
// listed values.
Bytes Area(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Bytes area(iso::kSystemAreaBytes, 0);
    for (const auto& [at, value] : bytes) {
        area[at] = value;
    }
    return area;
}

TEST(SystemArea, ClassifiesWhatTheFirstSectorsHold) {
    // 0x55 0xAA at 510 and 511 is the MBR boot signature. The first partition entry starts at 446,
    // with its type byte 4 bytes in; 0xEE is the protective GPT type, and "EFI PART" at 512 is the
    // GPT header signature.
    Bytes gpt = Area({{510, 0x55}, {511, 0xAA}, {446 + 4, 0xEE}});
    const std::string_view signature = "EFI PART";
    std::copy(signature.begin(), signature.end(), gpt.begin() + 512);
    Bytes hybrid = gpt;
    // The hybrid case clears the protective type and marks the first entry active; the GPT header
    // is still there, so it is still classed as GPT.
    hybrid[446 + 4] = 0;
    hybrid[446] = 0x80;
    const struct {
        const char* what;
        Bytes bytes;
        SystemAreaKind kind;
    } cases[] = {
        {"zeros", Area({}), SystemAreaKind::kNone},
        {"mbr", Area({{510, 0x55}, {511, 0xAA}, {446 + 4, 0x17}}), SystemAreaKind::kMbr},
        {"protective mbr and gpt", gpt, SystemAreaKind::kGpt},
        {"hybrid mbr and gpt", hybrid, SystemAreaKind::kGpt},
        {"signature without partitions", Area({{510, 0x55}, {511, 0xAA}}), SystemAreaKind::kData},
        {"partition without signature", Area({{446 + 4, 0x83}}), SystemAreaKind::kData},
        {"other bytes", Area({{20000, 1}}), SystemAreaKind::kData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClassifySystemArea(c.bytes), c.kind);
    }
    EXPECT_EQ(SystemAreaKindName(SystemAreaKind::kGpt), "gpt");
}

// A plain image and the same sectors as raw Mode 1 and Mode 2 Form 1 sectors.
TEST(SystemArea, TheDocumentKeepsTheSourcesBytes) {
    test::ImageBuilder image(24);
    image.Primary(16, "AREA", test::SelfRecord(18));
    image.Terminator(17);
    image.Directory(18, {test::SelfRecord(18), test::ParentRecord(18)});
    // An MBR with an active first partition is written into the plain image's first sector, and
    // 310 puts one byte in sector 15, the last before the primary descriptor at 16, so the whole
    // area has to be kept.
    image.Put8(510, 0x55);
    image.Put8(511, 0xAA);
    image.Put8(446, 0x80);
    image.Put8(446 + 4, 0x17);
    image.Put8(15 * 2048 + 7, 0x42);
    const test::TempDir dir;
    const struct {
        const char* name;
        Bytes file;
    } files[] = {
        {"area.iso", image.Image()},
        {"area1.bin", test::AsRawSectors(image.Image(), 16)},
        {"area2.bin", test::AsRawSectors(image.Image(), 24)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        NeritISOControl document;
        ASSERT_EQ(document.Open(dir.Write(f.name, f.file)), ResultCode::kSuccess);
        const SystemArea& area = document.SourceSystemArea();
        EXPECT_EQ(area.kind, SystemAreaKind::kMbr);
        ASSERT_EQ(area.bytes.size(), iso::kSystemAreaBytes);
        // Every container must give the plain image's first bytes, so the raw sector files must
        // yield the user data only.
        EXPECT_TRUE(std::equal(area.bytes.begin(), area.bytes.end(), image.Image().begin()));
        // The sectors read by address still give zeros there.
        std::vector<std::uint8_t> sector;
        // Reading sector 0 by address returns zeros at the signature's offset, although
        // SourceSystemArea holds the real bytes.
        ASSERT_EQ(document.ReadSectors(0, 1, sector), ResultCode::kSuccess);
        EXPECT_EQ(sector[510], 0);
    }
}

}  // namespace
}  // namespace nerit
