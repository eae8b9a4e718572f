// What a save writes, byte for byte at the places the format fixes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/disk_entry.h"
#include "tests/support/file_contents.h"
#include "tests/support/image_builder.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"
#include "writer/boot_catalog_writer.h"
#include "writer/directory_record_builder.h"
#include "writer/extraction.h"
#include "writer/image_writer.h"

namespace nerit {
namespace {

using test::Bytes;
using test::CommandOutput;
using test::ReadAll;
using test::TempDir;

// A view of count sectors starting at sector. The sector number is widened to size_t before it is
// multiplied by 2048, so large offsets do not wrap.
std::span<const std::uint8_t> SectorOf(const Bytes& image, std::uint32_t sector,
                                       std::uint32_t count = 1) {
    return std::span<const std::uint8_t>(image).subspan(std::size_t{sector} * 2048,
                                                        std::size_t{count} * 2048);
}

// An empty span counts as all zero, since all_of over no elements is true.
bool AllZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Creates any missing parent folders, then writes length copies of fill; a length of 0 leaves an
// empty file.
void WriteFile(const std::string& path, std::size_t length, char fill = 'x') {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(length, fill);
}

// Each test gets a fresh temporary folder and a fresh document, so images and sources from other
// tests never meet.
class ImageWriter : public ::testing::Test {
  protected:
    // A new image holding the folder at dir_/name's contents.
    void MakeDocument(const std::string& folder) {
        // New must come first so the root exists. Each top-level entry is then added, which makes
        // the folder's contents the root's children, not the folder itself. directory_iterator
        // gives no set order, which is why tests look records up by name.
        ASSERT_EQ(document_.New(), ResultCode::kSuccess);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            ASSERT_EQ(document_.Root()->AddFromDisk(entry.path().string()).result,
                      ResultCode::kSuccess);
        }
    }
    // EXPECT rather than ASSERT lets a failed save still return whatever the file holds, so later
    // checks show what went wrong.
    Bytes SaveToBytes(const std::string& name = "out.iso") {
        EXPECT_EQ(SaveAs(document_, dir_.File(name)), ResultCode::kSuccess);
        return ReadAll(dir_.File(name));
    }

    TempDir dir_;
    NeritISOControl document_;
};

// With one file in the tree and the volume name set twice, the fixed fields of the primary
// descriptor at 16, the Joliet descriptor at 17 and the terminator at 18 are read back.
TEST_F(ImageWriter, DescriptorsAndTheirFixedValues) {
    WriteFile(dir_.File("tree/a.b"), 10);
    MakeDocument(dir_.File("tree"));
    ASSERT_EQ(document_.SetVolumeName("A LONG VOLUME LABEL"), ResultCode::kSuccess);
    // The second name replaces the first, so the label field must keep no trace of the longer one.
    ASSERT_EQ(document_.SetVolumeName("LABEL"), ResultCode::kSuccess);
    const Bytes image = SaveToBytes();
    ASSERT_EQ(image.size() % 2048, 0U);
    const ByteReader primary(SectorOf(image, 16));
    const ByteReader joliet(SectorOf(image, 17));
    const ByteReader terminator(SectorOf(image, 18));
    // The volume space size must count every sector in the file, in both byte orders at 80 and 84.
    const std::uint32_t volume = static_cast<std::uint32_t>(image.size() / 2048);
    struct Field {
        const char* what;
        std::uint64_t offset;
        std::uint32_t expected;
        std::uint32_t got;
    };
    // Both-endian 16-bit fields are read as one 32-bit little-endian word. 1 stored as 01 00 00 01
    // reads back 0x01000001, and 2048 stored as 00 08 08 00 reads 0x00080800. The root record
    // starts at 156, so its flags sit at 156 + 25 and its identifier at 156 + 33.
    const Field fields[] = {
        {"type", 0, 1, primary.Read711(0)},
        {"version", 6, 1, primary.Read711(6)},
        {"space LE", 80, volume, primary.Read731(80)},
        {"space BE", 84, volume, primary.Read732(84)},
        {"set size", 120, 0, primary.Read731(120)},
        {"sequence", 124, 0x01000001, primary.Read731(124)},
        {"block size", 128, 0x00080800, primary.Read731(128)},
        {"no optional path table L", 144, 0, primary.Read731(144)},
        {"no optional path table M", 152, 0, primary.Read732(152)},
        {"root record length", 156, 34, primary.Read711(156)},
        {"root record flags", 181, 2, primary.Read711(181)},
        {"root identifier", 189, 0, primary.Read711(189)},
        {"file structure", 881, 1, primary.Read711(881)},
        {"joliet type", 0, 2, joliet.Read711(0)},
        {"terminator", 0, 255, terminator.Read711(0)},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(field.got, field.expected) << field.what;
    }
    // The type M table's location (big-endian, at 148) must differ from the type L table's
    // location at 140.
    EXPECT_NE(primary.Read732(148), primary.Read731(140)) << "a type M table of its own";
    EXPECT_TRUE(primary.Matches(1, "CD001"));
    // The 32-byte volume identifier holds the five letters followed by 27 zero bytes.
    EXPECT_TRUE(primary.Matches(40, std::string("LABEL") + std::string(27, '\0')));
    // Offsets 318 and 446 must carry the same writer text.
    EXPECT_TRUE(primary.Matches(318, "NeritISO V4.3 from Velbrok"));
    EXPECT_TRUE(primary.Matches(446, "NeritISO V4.3 from Velbrok"));
    // The 111 bytes from 702 are three 37-byte file identifier fields. They are all spaces in the
    // primary descriptor and all zero in the Joliet one below.
    EXPECT_TRUE(primary.Matches(702, std::string(111, ' ')));
    // The 14 bytes from 813 must all be ASCII digits, and three zero bytes follow them.
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_TRUE(std::isdigit(primary.Read711(813 + i)) != 0) << i;
    }
    EXPECT_TRUE(primary.Matches(827, std::string(3, '\0')));
    // "%/@" at 88 is the Joliet escape sequence for UCS-2 level 1.
    EXPECT_TRUE(joliet.Matches(88, "%/@"));
    // The Joliet label is big-endian UTF-16: five letters take 10 bytes, padded with 22 zero bytes
    // to 32.
    EXPECT_TRUE(joliet.Matches(40, std::string("\0L\0A\0B\0E\0L", 10) + std::string(22, '\0')));
    EXPECT_TRUE(joliet.Matches(702, std::string(111, '\0')));
    EXPECT_TRUE(AllZero(SectorOf(image, 19))) << "no fourth descriptor";
}

// Path table entries are numbered from 1 for the root, and each entry's parent is its parent's
// entry number. With A and B as the root's children, A's children name parent 2 and B's name
// parent 3.
TEST_F(ImageWriter, PathTableNumbersParentsInLevelOrder) {
    for (const char* folder : {"A/A1", "A/A2", "B/B1"}) {
        std::filesystem::create_directories(dir_.File("tree/") + folder);
    }
    ASSERT_EQ(document_.New(), ResultCode::kSuccess);
    NeritISONodeTree& root = *document_.Root();
    for (const char* folder : {"A", "B"}) {
        ASSERT_EQ(root.AddFromDisk(dir_.File("tree/") + folder).result, ResultCode::kSuccess);
    }
    // Records follow each folder's child order, which the writer does not change.
    std::vector<std::pair<std::string, std::uint16_t>> expected = {
        {std::string(1, '\0'), 1}, {"A", 1}, {"B", 1}};
    // Indices 0 and 1 are A and B, whose path table numbers are 2 and 3 because the root is 1.
    for (std::uint16_t parent = 0; parent < 2; ++parent) {
        for (const auto& child :
             static_cast<const NeritISONodeTree&>(*root.Children()[parent]).Children()) {
            expected.emplace_back(child->Name(), static_cast<std::uint16_t>(parent + 2));
        }
    }
    const Bytes image = SaveToBytes();
    const ByteReader primary(SectorOf(image, 16));
    // The path table size is at 132, and the type L table's sector is at 140.
    const std::uint32_t size = primary.Read731(132);
    const ByteReader table(std::span<const std::uint8_t>(image).subspan(
        std::size_t{primary.Read731(140)} * 2048, size));
    std::size_t at = 0;
    for (const auto& [name, parent] : expected) {
        // Each entry holds its identifier length at byte 0, its parent number at 6 and its
        // identifier from 8.
        const auto identifier = table.Bytes(at + 8, table.Read711(at));
        EXPECT_EQ(std::string(identifier.begin(), identifier.end()), name);
        EXPECT_EQ(table.Read721(at + 6), parent) << name;
        // Entries are padded to an even length: "A1" takes 8 + 2 = 10 bytes, and "A" takes 8 + 1 +
        // 1 = 10.
        at += 8 + identifier.size() + identifier.size() % 2;
    }
    // The entries must fill the stated size exactly, with nothing after the last one.
    EXPECT_EQ(at, size);
}

// Defaulted equality compares identifier, extent and parent, so a type L table and a type M table
// read into vectors can be compared whole.
struct PathEntry {
    std::string identifier;
    std::uint32_t extent = 0;
    std::uint16_t parent = 0;

    bool operator==(const PathEntry&) const = default;
};

// A path table read with the readers of its byte order (type M: big-endian).
std::vector<PathEntry> ReadPathTable(const Bytes& image, std::uint32_t sector, std::uint32_t size,
                                     bool typeM) {
    const ByteReader table(
        std::span<const std::uint8_t>(image).subspan(std::size_t{sector} * 2048, size));
    std::vector<PathEntry> entries;
    // The walk steps by the same even-padded length as above. Type M reads extent and parent
    // big-endian, and type L reads them little-endian.
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t length = table.Read711(at);
        const auto identifier = table.Bytes(at + 8, length);
        entries.push_back({std::string(identifier.begin(), identifier.end()),
                           typeM ? table.Read732(at + 2) : table.Read731(at + 2),
                           typeM ? table.Read722(at + 6) : table.Read721(at + 6)});
        at += 8 + length + length % 2;
    }
    EXPECT_FALSE(table.Overran());
    return entries;
}

// flags is byte 25 of the record; the tests below take bit value 2 as marking a directory.
struct Record {
    std::string name;
    std::uint32_t extent = 0;
    std::uint32_t length = 0;
    std::uint8_t flags = 0;
};

// The records of a directory extent, checked as a reader walks them: none crosses a sector,
// a sector's unused tail is zero, and a record starts a new sector only when it did not fit.
std::vector<Record> WalkDirectory(const Bytes& image, std::uint32_t extent, std::uint32_t length) {
    EXPECT_EQ(length % 2048, 0U);
    std::vector<Record> records;
    std::size_t gapBefore = 0;
    // length is in bytes; the check above requires it to be whole sectors.
    for (std::uint32_t sector = 0; sector < length / 2048; ++sector) {
        const ByteReader bytes(SectorOf(image, extent + sector));
        std::size_t at = 0;
        // A zero length byte ends a sector's records, and at < 2048 stops after a full sector.
        while (at < 2048 && bytes.Read711(at) != 0) {
            const std::uint8_t size = bytes.Read711(at);
            EXPECT_LE(at + size, 2048U) << "record crosses a sector";
            // gapBefore is the previous sector's unused tail. A record that opens a new sector
            // must be longer than that tail, or it would have fitted there. With 40 bytes left, a
            // 38-byte record at the start of the next sector fails.
            if (at == 0 && sector > 0) {
                EXPECT_LT(gapBefore, size) << "record moved on though it fitted";
            }
            const std::uint8_t nameLength = bytes.Read711(at + 32);
            const auto name = bytes.Bytes(at + 33, nameLength);
            // Extent and data length are both-endian 32-bit values at 2 and 10, the identifier
            // length is at 32 and the identifier starts at 33.
            records.push_back({std::string(name.begin(), name.end()), bytes.Read733(at + 2),
                               bytes.Read733(at + 10), bytes.Read711(at + 25)});
            at += size;
        }
        // Everything after the sector's last record must be zero.
        EXPECT_TRUE(AllZero(bytes.Bytes(at, 2048 - at))) << "sector tail of " << extent + sector;
        gapBefore = 2048 - at;
    }
    return records;
}

// Returns the first record with that name, as a pointer into records, or nullptr when none
// matches. The pointer is usable only while the vector lives.
const Record* Find(const std::vector<Record>& records, std::string_view name) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const Record& record) { return record.name == name; });
    return found == records.end() ? nullptr : &*found;
}

// 45 files with names of growing length overflow one sector of root records. Next to them go a
// 10-byte file, an empty one and one of 2049 bytes.
TEST_F(ImageWriter, RecordsPackIntoSectorsAndDataEndsInZeros) {
    for (int i = 0; i < 45; ++i) {
        WriteFile(dir_.File("tree/entry number " + std::to_string(i) + std::string(i, 'n')), 1);
    }
    WriteFile(dir_.File("tree/a.b"), 10, 'a');
    WriteFile(dir_.File("tree/empty"), 0);
    WriteFile(dir_.File("tree/tail.bin"), 2049, 't');
    MakeDocument(dir_.File("tree"));
    const Bytes image = SaveToBytes();
    const ByteReader primary(SectorOf(image, 16));
    const std::vector<Record> records =
        WalkDirectory(image, primary.Read733(158), primary.Read733(166));
    // 48 files plus the self and parent records.
    ASSERT_EQ(records.size(), 2U + 48U);
    // The self record's identifier is the byte 0 and the parent record's is the byte 1.
    EXPECT_EQ(records[0].name, std::string(1, '\0'));
    EXPECT_EQ(records[1].name, std::string(1, '\1'));

    // The primary hierarchy names the file in upper case and with no version, since Find matches
    // the whole identifier.
    const Record* ab = Find(records, "A.B");
    ASSERT_NE(ab, nullptr);
    ASSERT_EQ(ab->length, 10U);
    const auto abSector = SectorOf(image, ab->extent);
    EXPECT_EQ(std::string(abSector.begin(), abSector.begin() + 10), std::string(10, 'a'));
    // The rest of the data sector after the 10 bytes must be zero.
    EXPECT_TRUE(AllZero(abSector.subspan(10)));

    // The first two records are skipped because they are directories; the one zero-length file
    // must have extent 0.
    const auto empty = std::find_if(records.begin() + 2, records.end(),
                                    [](const Record& record) { return record.length == 0; });
    ASSERT_NE(empty, records.end());
    EXPECT_EQ(empty->extent, 0U) << empty->name;

    const Record* tail = Find(records, "TAIL.BIN");
    ASSERT_NE(tail, nullptr);
    // 2049 bytes take two sectors: all of the first and one byte of the second, the rest of which
    // must be zero.
    const auto tailSectors = SectorOf(image, tail->extent, 2);
    EXPECT_TRUE(std::all_of(tailSectors.begin(), tailSectors.begin() + 2049,
                            [](std::uint8_t b) { return b == 't'; }));
    EXPECT_TRUE(AllZero(tailSectors.subspan(2049)));

    const ByteReader joliet(SectorOf(image, 17));
    // The Joliet root lists the same 50 records.
    EXPECT_EQ(WalkDirectory(image, joliet.Read733(158), joliet.Read733(166)).size(), 50U);
}

// Directories are sized from the identifiers' lengths alone: these must agree with the
// identifiers written, also where a Joliet name is cut, with or without a surrogate pair at the
// cut, and for bytes that are not UTF-8.
TEST_F(ImageWriter, IdentifierLengthsAgreeWithTheIdentifiers) {
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
    std::string smiles;
    for (int i = 0; i < 60; ++i) {
        smiles += smile;
    }
    std::string umlauts;
    for (int i = 0; i < 120; ++i) {
        umlauts += "\xC3\xBC";
    }
    // smiles is 60 four-byte characters: 240 UTF-8 bytes and 120 UTF-16 units. umlauts is 120
    // two-byte characters. The last name holds 0xFF and 0xFE, bytes that no UTF-8 sequence uses.
    const std::vector<std::string> names = {"plain.txt",
                                            std::string(110, 'a'),
                                            std::string(111, 'b'),
                                            std::string(109, 'c') + smile,
                                            smiles,
                                            "d" + smiles,
                                            umlauts,
                                            "bad\xFF\xFEname"};
    for (const std::string& name : names) {
        WriteFile(dir_.File("tree/" + name), 3);
    }
    MakeDocument(dir_.File("tree"));
    // One child per name, so no two names were merged into one node.
    ASSERT_EQ(document_.Root()->Children().size(), names.size());
    for (const auto& child : document_.Root()->Children()) {
        // The length functions must give the same count as the identifiers actually built, in both
        // hierarchies.
        EXPECT_EQ(PrimaryIdentifierLength(*child), PrimaryIdentifier(*child).size())
            << child->Name();
        EXPECT_EQ(JolietIdentifierLength(*child), JolietIdentifier(*child).size()) << child->Name();
    }
    const Bytes image = SaveToBytes();
    const ByteReader joliet(SectorOf(image, 17));
    // Walking the Joliet root checks that every record fits its sector and that the directory,
    // sized from those lengths, holds all of them.
    EXPECT_EQ(WalkDirectory(image, joliet.Read733(158), joliet.Read733(166)).size(),
              2U + names.size());
}

// Folders and files whose plain identifiers meet: letter case in the primary hierarchy, cut
// names and characters Joliet forbids in both. Both path tables of each hierarchy must name
// every folder as its parent's record does, and no folder may hold two records alike.
TEST_F(ImageWriter, PathTablesOfBothTypesNameEveryFolderAsItsRecordsDo) {
    // The two 141-character folder names differ only in their last character, so any cut shorter
    // than that makes them meet.
    const std::string longName = std::string(140, 'L');
    // Docs, DOCS and docs meet once upper-cased, and sub:dir and sub_dir meet if ':' becomes '_'.
    // README and readme, and x?y and x*y, are files that meet in the same ways. That makes nine
    // folders: the three docs, the two long ones, sub:dir, sub_dir and a deeper in each.
    for (const std::string& file :
         std::vector<std::string>{"Docs/a", "DOCS/b", "docs/c", longName + "1/d", longName + "2/e",
                                  "sub:dir/deeper/f", "sub_dir/deeper/g", "sub_dir/README",
                                  "sub_dir/readme", "sub_dir/x?y", "sub_dir/x*y"}) {
        WriteFile(dir_.File("tree/" + file), 1);
    }
    MakeDocument(dir_.File("tree"));
    const Bytes image = SaveToBytes();
    // 16 is the primary descriptor and 17 the Joliet one.
    for (const std::uint32_t descriptor : {16U, 17U}) {
        SCOPED_TRACE(descriptor);
        const ByteReader fields(SectorOf(image, descriptor));
        // Both tables of one hierarchy share the size at 132.
        const std::uint32_t size = fields.Read733(132);
        const std::vector<PathEntry> table = ReadPathTable(image, fields.Read731(140), size, false);
        // The type M table, read with big-endian readers, must match the type L table entry by
        // entry.
        EXPECT_EQ(ReadPathTable(image, fields.Read732(148), size, true), table);
        ASSERT_EQ(table.size(), 10U) << "the root and nine folders";
        // Entry 1 is the root, and its extent must equal the root record's extent in the
        // descriptor.
        EXPECT_EQ(table[0].extent, fields.Read733(158));
        std::set<std::pair<std::uint16_t, std::string>> named;
        // number is the 1-based path table number, so its entry is at number - 1, and every parent
        // must come earlier in the table.
        for (std::size_t number = 2; number <= table.size(); ++number) {
            const PathEntry& entry = table[number - 1];
            ASSERT_TRUE(entry.parent >= 1 && entry.parent < number) << entry.identifier;
            // No two folders under one parent may share an identifier.
            EXPECT_TRUE(named.insert({entry.parent, entry.identifier}).second) << entry.identifier;
            const std::uint32_t parent = table[entry.parent - 1].extent;
            const std::vector<Record> records =
                WalkDirectory(image, parent, ByteReader(SectorOf(image, parent)).Read733(10));
            const Record* record = Find(records, entry.identifier);
            ASSERT_NE(record, nullptr) << entry.identifier;
            EXPECT_EQ(record->extent, entry.extent);
            // The parent's record for this folder must carry the directory bit.
            EXPECT_EQ(record->flags & 2, 2);
            std::set<std::string> names;
            // Across files and folders together, no two records in the parent folder may have the
            // same name.
            for (const Record& sibling : records) {
                EXPECT_TRUE(names.insert(sibling.name).second) << "twice: " << sibling.name;
            }
        }
    }
}

// Sums little-endian 16-bit words modulo 65536 and ignores a trailing odd byte. The El Torito
// validation entry's 32 bytes must sum to 0.
std::uint16_t Sum16(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum = static_cast<std::uint16_t>(sum + bytes[i] + (bytes[i + 1] << 8));
    }
    return sum;
}

// After a 1.44 MB boot image is added, the save must put a boot record between the primary and
// Joliet descriptors. It must also write a catalog naming the image, and the image's bytes where
// the catalog points.
TEST_F(ImageWriter, BootImageGetsRecordCatalogAndDescriptorOrder) {
    Bytes floppy(iso::kBootImage144MB);
    for (std::size_t i = 0; i < floppy.size(); ++i) {
        // Each byte depends on its position and its sector number, so a shifted or reordered
        // sector would not compare equal.
        floppy[i] = static_cast<std::uint8_t>(i * 7 + i / 2048);
    }
    const std::string floppyPath = dir_.Write("boot.img", floppy);
    WriteFile(dir_.File("tree/file"), 3);
    MakeDocument(dir_.File("tree"));
    ASSERT_EQ(document_.LoadBootImage(floppyPath), ResultCode::kSuccess);
    const Bytes image = SaveToBytes();

    // The expected order is primary, boot record, Joliet, terminator.
    const std::uint8_t types[] = {1, 0, 2, 255};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image[(16 + i) * 2048], types[i]) << "descriptor " << 16 + i;
    }
    const ByteReader record(SectorOf(image, 17));
    // The boot system identifier sits at 7, and the catalog's sector is read little-endian from
    // 71.
    EXPECT_TRUE(record.Matches(7, iso::kElToritoId));
    const auto catalog = SectorOf(image, record.Read731(71));
    // The validation entry holds header ID 1 at byte 0 and the key bytes 0x55 and 0xAA at 0x1E and
    // 0x1F.
    EXPECT_EQ(catalog[0], 1);
    EXPECT_EQ(catalog[0x1E], 0x55);
    EXPECT_EQ(catalog[0x1F], 0xAA);
    EXPECT_EQ(Sum16(catalog.first(32)), 0) << "validation checksum";
    const ByteReader entry(catalog.subspan(32, 32));
    // 0x88 marks the default entry bootable, the loaded sector count at 6 is 1, and the image's
    // first sector is at 8.
    EXPECT_EQ(entry.Read711(0), 0x88);
    EXPECT_EQ(entry.Read711(1), 2) << "1.44 MB floppy";
    EXPECT_EQ(entry.Read721(6), 1);
    // The whole image is compared, from that sector for as many sectors as the image holds.
    const auto loaded = SectorOf(image, entry.Read731(8), iso::kBootImage144MB / 2048);
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), floppy.begin(), floppy.end()));

    // An independent reader finds the same boot image.
    EXPECT_NE(CommandOutput("isoinfo -d -i " + dir_.File("out.iso")).find("Eltorito defaultboot"),
              std::string::npos);
}

// One file, HELLO.TXT;1, of 5 bytes at sector 30.
Bytes SmallImage() {
    test::ImageBuilder image = test::PlainImage({test::FileRecord("HELLO.TXT;1", 30, 5)});
    const std::string hello = "hello";
    // The string's bytes are viewed as uint8_t so Put can take them.
    image.Put(30 * 2048, std::span(reinterpret_cast<const std::uint8_t*>(hello.data()), 5));
    return image.Image();
}

// Saving an opened, unchanged image under a new name copies it byte for byte. A Save in place
// leaves the file's bytes and modification time as they were.
TEST_F(ImageWriter, UnchangedImageIsCopiedAndLeftAlone) {
    const Bytes original = SmallImage();
    const std::string path = dir_.Write("small.iso", original);
    ASSERT_EQ(document_.Open(path), ResultCode::kSuccess);
    EXPECT_EQ(SaveAs(document_, dir_.File("copy.iso")), ResultCode::kSuccess);
    EXPECT_EQ(ReadAll(dir_.File("copy.iso")), original);

    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(Save(document_), ResultCode::kSuccess);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Only the nanosecond part of the modification time is compared.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadAll(path), original);
}

// An image whose root sits at 20, leaving 18 and 19 free for more descriptors.
Bytes ImageWithRoomAfterTerminator() {
    // 64 sectors, with the primary descriptor at 16, the terminator at 17, and a root whose parent
    // record points back at itself.
    test::ImageBuilder image(64);
    image.Primary(16, "ROOMY", test::SelfRecord(20));
    image.Terminator(17);
    image.Directory(
        20, {test::SelfRecord(20), test::ParentRecord(20), test::FileRecord("HELLO.TXT;1", 30, 5)});
    const std::string hello = "hello";
    image.Put(30 * 2048, std::span(reinterpret_cast<const std::uint8_t*>(hello.data()), 5));
    return image.Image();
}

// Adding a boot image in place needs one more descriptor sector. An image whose next sector is
// taken gives kNoSpace and stays unchanged. One with free sectors takes the boot record at 17 and
// the terminator at 18.
TEST_F(ImageWriter, InPlaceDescriptorsGrowOnlyIntoFreeSectors) {
    const Bytes floppy(iso::kBootImage144MB, 0xB0);
    const std::string floppyPath = dir_.Write("boot.img", floppy);

    const std::string crowded = dir_.Write("crowded.iso", SmallImage());
    ASSERT_EQ(document_.Open(crowded), ResultCode::kSuccess);
    ASSERT_EQ(document_.LoadBootImage(floppyPath), ResultCode::kSuccess);
    EXPECT_EQ(Save(document_), ResultCode::kNoSpace) << "sector 18 holds the root";
    EXPECT_EQ(ReadAll(crowded), SmallImage());
    // Closed so the same document can open the second image.
    ASSERT_EQ(document_.Close(), ResultCode::kSuccess);

    const Bytes original = ImageWithRoomAfterTerminator();
    const std::string roomy = dir_.Write("roomy.iso", original);
    ASSERT_EQ(document_.Open(roomy), ResultCode::kSuccess);
    ASSERT_EQ(document_.LoadBootImage(floppyPath), ResultCode::kSuccess);
    ASSERT_EQ(Save(document_), ResultCode::kSuccess);
    const Bytes saved = ReadAll(roomy);
    EXPECT_EQ(saved[16 * 2048], 1);
    EXPECT_EQ(saved[17 * 2048], 0);
    EXPECT_EQ(saved[18 * 2048], 255);
    // The in-place save must leave the file's data sector untouched.
    const auto data = SectorOf(original, 30);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), SectorOf(saved, 30).begin()));
    EXPECT_EQ(CommandOutput("isoinfo -i " + roomy + " -x /HELLO.TXT"), "hello");
}

// Runs the save in a child process whose files may not grow past limit bytes.
ResultCode SaveWithFileSizeLimit(const std::function<Outcome()>& save, rlim_t limit) {
    // The child works on a copy of the document and test state. Ignoring SIGXFSZ makes a write
    // past the limit fail with an error the save can report, instead of killing the process.
    const pid_t child = ::fork();
    // _exit ends the child without running destructors or atexit handlers copied from the parent,
    // and passes the ResultCode out as the exit status.
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        ::_exit(static_cast<int>(save().code));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that did not exit normally, such as one killed by a signal, counts as kFailed.
    return WIFEXITED(status) ? static_cast<ResultCode>(WEXITSTATUS(status)) : ResultCode::kFailed;
}

// A 1 MiB source cannot be written under a 256 KiB cap, so both saves fail for want of space.
TEST_F(ImageWriter, FailedSavesLeaveTheImageAsItWas) {
    WriteFile(dir_.File("big/data"), 1 << 20);
    const Bytes original = SmallImage();
    const std::string target = dir_.Write("target.iso", original);
    ASSERT_EQ(document_.Open(target), ResultCode::kSuccess);
    ASSERT_EQ(document_.Root()->AddFromDisk(dir_.File("big/data")).result, ResultCode::kSuccess);
    // The folder listing from before the save, to check that nothing is left over after it.
    const std::vector<std::string> names = dir_.EntryNames();

    EXPECT_EQ(SaveWithFileSizeLimit([&] { return SaveAs(document_, target); }, 256 << 10),
              ResultCode::kNoDiskSpace);
    EXPECT_EQ(ReadAll(target), original);
    EXPECT_EQ(dir_.EntryNames(), names) << "no temporary file left";

    // In place, the sectors the image left unused may have been written; the image is the same.
    EXPECT_EQ(SaveWithFileSizeLimit([&] { return Save(document_); }, 256 << 10),
              ResultCode::kNoDiskSpace);
    const Bytes after = ReadAll(target);
    ASSERT_EQ(after.size(), original.size());
    // The descriptor sectors 16 to 18 and the data sector 30 must be unchanged. The size is
    // checked first so these spans stay in range.
    for (std::uint32_t sector : {16U, 17U, 18U, 30U}) {
        const auto before = SectorOf(original, sector);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), SectorOf(after, sector).begin()))
            << sector;
    }
    EXPECT_EQ(CommandOutput("isoinfo -i " + target + " -x '/HELLO.TXT;1'"), "hello");
}

// Every directory lies before all it lists, as readers that only go forwards need; returns the
// number of directories seen.
int ExpectListedAfterLister(const Bytes& image, std::uint32_t extent, std::uint32_t length) {
    // Starts at 1 for this directory and adds the count from each subfolder walked.
    int directories = 1;
    const std::vector<Record> records = WalkDirectory(image, extent, length);
    for (std::size_t i = 2; i < records.size(); ++i) {
        const Record& child = records[i];
        // The first two records are skipped. A zero-length entry has no extent to place, so it is
        // skipped too; any other child must start at or after the first sector past this
        // directory's extent.
        if (child.length == 0) {
            continue;
        }
        EXPECT_GE(child.extent, extent + length / 2048) << child.name << " lies before its folder";
        if ((child.flags & 2) != 0) {
            directories += ExpectListedAfterLister(image, child.extent, child.length);
        }
    }
    return directories;
}

TEST_F(ImageWriter, InPlaceSaveKeepsBothOldHierarchiesUntilItCommits) {
    for (const char* folder : {"tree/one/two", "tree/three"}) {
        std::filesystem::create_directories(dir_.File(folder));
    }
    // Folders of several sectors, which the gaps of the old layout cannot take.
    for (int i = 0; i < 100; ++i) {
        // 100 files of 3000 bytes with long names, so folder one takes several sectors.
        WriteFile(dir_.File("tree/one/a file with a longer name " + std::to_string(i) + ".txt"),
                  3000, 'o');
    }
    WriteFile(dir_.File("more/extra folder/big.bin"), 1 << 20, 'b');
    const std::string image = dir_.File("made.iso");
    ASSERT_TRUE(test::RunCommand("genisoimage -quiet -J -o " + image + " " + dir_.File("tree")));
    // The records of both hierarchies as isoinfo walks them, and the path tables' bytes.
    const auto listings = [&] {
        const Bytes bytes = ReadAll(image);
        std::string tables;
        for (const std::uint32_t descriptor : {16U, 17U}) {
            const ByteReader fields(SectorOf(bytes, descriptor));
            // For each descriptor, the bytes of the type L and type M tables, taking the size at
            // 132.
            for (const std::uint32_t table : {fields.Read731(140), fields.Read732(148)}) {
                const auto part = std::span<const std::uint8_t>(bytes).subspan(
                    std::size_t{table} * 2048, fields.Read733(132));
                tables.append(part.begin(), part.end());
            }
        }
        // isoinfo lists the primary hierarchy, and with -J the Joliet one.
        return CommandOutput("isoinfo -l -i " + image) +
               CommandOutput("isoinfo -J -l -i " + image) + tables;
    };
    const std::string before = listings();
    const auto length = std::filesystem::file_size(image);
    ASSERT_EQ(document_.Open(image), ResultCode::kSuccess);
    ASSERT_EQ(document_.Root()->AddFromDisk(dir_.File("more/extra folder")).result,
              ResultCode::kSuccess);

    // The cap lets the file grow by only 64 KiB, less than big.bin's 1 MiB.
    EXPECT_EQ(SaveWithFileSizeLimit([&] { return Save(document_); },
                                    static_cast<rlim_t>(length + (64 << 10))),
              ResultCode::kNoDiskSpace);
    EXPECT_EQ(listings(), before) << "both hierarchies as they were";

    ASSERT_EQ(Save(document_), ResultCode::kSuccess);
    const std::string after = listings();
    // BIG.BIN must appear in the primary listing and big.bin in the Joliet one.
    EXPECT_NE(after.find("BIG.BIN"), std::string::npos);
    EXPECT_NE(after.find("big.bin"), std::string::npos);
    const Bytes saved = ReadAll(image);
    for (const std::uint32_t descriptor : {16U, 17U}) {
        SCOPED_TRACE(descriptor);
        const ByteReader fields(SectorOf(saved, descriptor));
        // Five directories: the root, one, one/two, three and extra folder.
        EXPECT_EQ(ExpectListedAfterLister(saved, fields.Read733(158), fields.Read733(166)), 5);
        // The volume space size times 2048 must equal the file size.
        EXPECT_EQ(fields.Read733(80) * std::uint64_t{2048}, saved.size())
            << "file ends with the volume";
    }
}

// SaveAs to the open image's own path, and then to a second hard link to its file, must keep the
// old file's contents and add the new file.
TEST_F(ImageWriter, SaveAsOverTheOpenImageOrALinkToIt) {
    WriteFile(dir_.File("more/added.txt"), 4, 'm');
    for (const bool viaLink : {false, true}) {
        // open.iso is rewritten each round, so each round starts from SmallImage.
        const std::string path = dir_.Write("open.iso", SmallImage());
        const std::string target = viaLink ? dir_.File("link.iso") : path;
        if (viaLink) {
            // remove returns false without throwing when nothing is there, and create_hard_link
            // needs the name to be free.
            std::filesystem::remove(target);
            std::filesystem::create_hard_link(path, target);
        }
        ASSERT_EQ(document_.Open(path), ResultCode::kSuccess);
        ASSERT_EQ(document_.Root()->AddFromDisk(dir_.File("more/added.txt")).result,
                  ResultCode::kSuccess);
        ASSERT_EQ(SaveAs(document_, target), ResultCode::kSuccess) << viaLink;
        EXPECT_EQ(CommandOutput("isoinfo -i " + target + " -x /HELLO.TXT"), "hello");
        EXPECT_EQ(CommandOutput("isoinfo -i " + target + " -x /ADDED.TXT"), "mmmm");
        ASSERT_EQ(document_.Close(), ResultCode::kSuccess);
    }
}

// A save stands for the files as they were added: one that can no longer be read, or whose
// length changed, fails it with the path and the reason, and the target stays as it was.
TEST_F(ImageWriter, SavesFailOverSourcesThatChangedSinceTheyWereAdded) {
    // The test folder is opened to every user, so the case that runs as an ordinary user can still
    // reach it.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
    const std::string source = dir_.File("source/data.bin");
    struct Case {
        const char* label;
        std::function<void()> change;
        std::string cause;
        bool asNobody;
    };
    // Only the unreadable case sets asNobody, since a process running as root reads a file
    // whatever its mode.
    const Case cases[] = {
        {"removed", [&] { std::filesystem::remove(source); },
         "Can't read " + source + ": No such file or directory", false},
        {"unreadable", [&] { ::chmod(source.c_str(), 0); },
         "Can't read " + source + ": Permission denied", true},
        {"a named pipe now",
         [&] {
             std::filesystem::remove(source);
             ::mkfifo(source.c_str(), 0600);
         },
         "Can't read " + source + ": it is a named pipe", false},
        {"shrunk", [&] { std::filesystem::resize_file(source, 10); },
         source + " changed since it was added: 5000 bytes then, 10 now", false},
        {"grown", [&] { std::filesystem::resize_file(source, 9000); },
         source + " changed since it was added: 5000 bytes then, 9000 now", false},
    };
    const Bytes original = SmallImage();
    for (const Case& c : cases) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (inPlace ? ", in place" : ", as a new file"));
            // Each round restores a 5000-byte source, a fresh image and a fresh target before the
            // source is changed.
            std::filesystem::remove(source);
            WriteFile(source, 5000);
            const std::string image = dir_.Write("image.iso", original);
            // The target holds 4096 bytes of 7, so any write into it shows.
            const std::string target = dir_.Write("target.iso", Bytes(4096, 7));
            ASSERT_EQ(::chmod(image.c_str(), 0666), 0);
            ASSERT_EQ(document_.Open(image), ResultCode::kSuccess);
            ASSERT_EQ(document_.Root()->AddFromDisk(source).result, ResultCode::kSuccess);
            // The change comes after AddFromDisk, so the save meets a source that no longer
            // matches what was added.
            c.change();
            const std::vector<std::string> names = dir_.EntryNames();
            Outcome saved;
            {
                // The other user lasts only for the save; the block ends it before the checks.
                const std::optional<test::OrdinaryUser> nobody =
                    c.asNobody ? std::make_optional<test::OrdinaryUser>() : std::nullopt;
                saved = inPlace ? Save(document_) : SaveAs(document_, target);
            }
            // Both save kinds must give kCannotLoadFile, with a cause naming the path and the
            // reason.
            EXPECT_EQ(saved.code, ResultCode::kCannotLoadFile);
            EXPECT_EQ(saved.cause, c.cause);
            EXPECT_EQ(ReadAll(image), original);
            EXPECT_EQ(ReadAll(target), Bytes(4096, 7));
            EXPECT_EQ(dir_.EntryNames(), names) << "no temporary file left";
            ASSERT_EQ(document_.Close(), ResultCode::kSuccess);
        }
    }
}

// Renaming a new image over a device, a pipe or a folder would replace it with a file; a
// symbolic link is written through and stays a link; of a file with several names, the one
// saved to names the new image and the others keep the old.
TEST_F(ImageWriter, SaveAsRefusesWhatIsNoFileAndWritesThroughLinks) {
    WriteFile(dir_.File("tree/a.txt"), 10);
    MakeDocument(dir_.File("tree"));
    std::vector<std::pair<std::string, std::string>> refused = {{dir_.File("pipe"), "a named pipe"},
                                                                {dir_.File("folder"), "a folder"}};
    ASSERT_EQ(::mkfifo(refused[0].first.c_str(), 0600), 0);
    std::filesystem::create_directory(refused[1].first);
    // Creating a device node needs root, so the character device case is added only then.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(dir_.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        refused.emplace_back(dir_.File("null"), "a character device");
    }
    for (const auto& [target, kind] : refused) {
        SCOPED_TRACE(target);
        // The kind must be the same before and after, so a refused save leaves the path as it was.
        const EntryKind before = KindOfPath(target);
        const Outcome saved = SaveAs(document_, target);
        EXPECT_EQ(saved.code, ResultCode::kCannotWriteImage);
        EXPECT_EQ(saved.cause, "Can't write " + target + ": it is " + kind + ", not a file");
        EXPECT_EQ(KindOfPath(target), before);
    }
    const Bytes old(4096, 1);
    const std::string real = dir_.Write("real.iso", old);
    // link.iso is a symbolic link to real.iso.
    std::filesystem::create_symlink(real, dir_.File("link.iso"));
    ASSERT_EQ(SaveAs(document_, dir_.File("link.iso")), ResultCode::kSuccess);
    // After the save the name is still a link, and real.iso holds the new image.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.iso")));
    EXPECT_EQ(CommandOutput("isoinfo -i " + real + " -x /A.TXT"), std::string(10, 'x'));

    const std::string named = dir_.Write("named.iso", old);
    // other-name.iso is a second hard link to named.iso's file.
    std::filesystem::create_hard_link(named, dir_.File("other-name.iso"));
    ASSERT_EQ(SaveAs(document_, named), ResultCode::kSuccess);
    EXPECT_EQ(CommandOutput("isoinfo -i " + named + " -x /A.TXT"), std::string(10, 'x'));
    EXPECT_EQ(ReadAll(dir_.File("other-name.iso")), old);

    // A target in a folder that does not exist gives a cause saying the file could not be created.
    const Outcome noFolder = SaveAs(document_, dir_.File("missing/new.iso"));
    EXPECT_EQ(noFolder.code, ResultCode::kCannotWriteImage);
    EXPECT_EQ(noFolder.cause,
              "Can't create " + dir_.File("missing/new.iso") + ": No such file or directory");
}

// A cancel, or an exception on the saving thread, ends a save before its descriptors are
// written: a new image's target stays byte for byte, an image saved in place keeps its tree.
TEST_F(ImageWriter, CancelledAndThrowingSavesLeaveTheTargetAsItWas) {
    // Twenty files of 100000 bytes each, so the first report, the fifteenth and the end of the
    // walk are separate points to stop at.
    for (int i = 0; i < 20; ++i) {
        WriteFile(dir_.File("tree/file" + std::to_string(i) + ".bin"), 100000, 'a');
    }
    const Bytes original = SmallImage();
    struct Stop {
        const char* label;
        int afterCalls;  // 0: when the walk of the tree is done, before the descriptors
        bool raise;
        ResultCode code;
        std::string cause;
    };
    const Stop stops[] = {
        {"cancel at once", 1, false, ResultCode::kCancelled, ""},
        {"cancel among the files", 15, false, ResultCode::kCancelled, ""},
        {"cancel after the tree", 0, false, ResultCode::kCancelled, ""},
        {"exception", 5, true, ResultCode::kFailed, "Unexpected failure: disk on fire"},
    };
    for (const Stop& stop : stops) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(stop.label) + (inPlace ? ", in place" : ", as a new file"));
            const std::string image = dir_.Write("image.iso", original);
            const std::string target = dir_.Write("target.iso", Bytes(4096, 7));
            ASSERT_EQ(document_.Open(image), ResultCode::kSuccess);
            ASSERT_EQ(document_.Root()->AddFromDisk(dir_.File("tree")).result,
                      ResultCode::kSuccess);
            const std::vector<std::string> names = dir_.EntryNames();
            CancelToken cancel;
            int calls = 0;
            const Job job(cancel, [&](const JobProgress& report) {
                // With afterCalls 0, the stop comes at an entry report whose entry is null, the
                // end of the walk. Otherwise calls counts every report and the stop comes at the
                // afterCalls-th.
                const bool now = stop.afterCalls == 0 ? report.kind == JobProgress::Kind::kEntry &&
                                                            report.entry == nullptr
                                                      : ++calls == stop.afterCalls;
                // A throw from the callback must end the save with kFailed and a cause of
                // "Unexpected failure: " followed by the exception's message.
                if (now && stop.raise) {
                    throw std::runtime_error("disk on fire");
                }
                if (now) {
                    cancel.Cancel();
                }
            });
            // RunSave with no target saves in place; SaveAs writes to the target.
            const Outcome saved =
                inPlace ? RunSave(document_, std::nullopt, job) : SaveAs(document_, target, job);
            EXPECT_EQ(saved.code, stop.code);
            EXPECT_EQ(saved.cause, stop.cause);
            // The target, the folder listing and the opened image must all be as before: HELLO.TXT
            // is still there and FILE0.BIN is not.
            EXPECT_EQ(ReadAll(target), Bytes(4096, 7));
            EXPECT_EQ(dir_.EntryNames(), names) << "no temporary file left";
            EXPECT_EQ(CommandOutput("isoinfo -i " + image + " -x '/HELLO.TXT;1'"), "hello");
            EXPECT_EQ(CommandOutput("isoinfo -l -i " + image).find("FILE0.BIN"), std::string::npos);
            // A stopped save leaves the document marked modified.
            EXPECT_TRUE(document_.Modified());
            ASSERT_EQ(document_.Close(), ResultCode::kSuccess);
        }
    }
}

// After a Save in place the document is the image on disk: its added files are read from
// the image from then on (their sources may go), and it is no longer modified.
TEST_F(ImageWriter, AfterASaveInPlaceTheDocumentIsWhatTheDiskHolds) {
    WriteFile(dir_.File("more/added.txt"), 4, 'm');
    WriteFile(dir_.File("more/later.txt"), 3, 'l');
    const std::string path = dir_.Write("open.iso", SmallImage());
    ASSERT_EQ(document_.Open(path), ResultCode::kSuccess);
    ASSERT_EQ(document_.Root()->AddFromDisk(dir_.File("more/added.txt")).result,
              ResultCode::kSuccess);
    ASSERT_EQ(Save(document_), ResultCode::kSuccess);
    EXPECT_FALSE(document_.Modified());
    const NeritISONodeObject* added = document_.Root()->FindChild("ADDED.TXT");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->FromDisk());
    // The source is deleted only after the save, so the SaveAs and the extraction below can get
    // ADDED.TXT's bytes only from the image.
    std::filesystem::remove(dir_.File("more/added.txt"));

    ASSERT_EQ(SaveAs(document_, dir_.File("copy.iso")), ResultCode::kSuccess);
    EXPECT_EQ(CommandOutput("isoinfo -i " + dir_.File("copy.iso") + " -x /ADDED.TXT"), "mmmm");
    std::filesystem::create_directory(dir_.File("out"));
    ASSERT_EQ(ExtractTo(*document_.Root(), dir_.File("out"), false), ResultCode::kSuccess);
    EXPECT_EQ(ReadAll(dir_.File("out/ADDED.TXT")), Bytes(4, 'm'));

    ASSERT_EQ(document_.Root()->AddFromDisk(dir_.File("more/later.txt")).result,
              ResultCode::kSuccess);
    // The second in-place save adds LATER.TXT while the files already in the image keep their
    // contents.
    ASSERT_EQ(Save(document_), ResultCode::kSuccess);
    for (const auto& [name, text] :
         {std::pair{"HELLO.TXT", "hello"}, {"ADDED.TXT", "mmmm"}, {"LATER.TXT", "lll"}}) {
        EXPECT_EQ(CommandOutput("isoinfo -i " + path + " -x /" + name), text) << name;
    }
}

}  // namespace
}  // namespace nerit
