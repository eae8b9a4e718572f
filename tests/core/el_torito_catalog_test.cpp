// The whole catalog decoder over catalogs built byte by byte: every entry with its fields,
// sections of several platforms, extension records, catalogs longer than a sector, and
// hostile catalogs that must end the walk without reading past the bytes given.
#include <gtest/gtest.h>

#include <vector>

#include "core/el_torito_catalog.h"
#include "core/iso9660.h"
#include "tests/support/image_builder.h"

namespace nerit {
namespace {

using test::Bytes;

// A validation entry for platform with a right checksum and key.
Bytes ValidationEntry(std::uint8_t platform) {
    Bytes entry(32, 0);
    entry[0] = 1;
    entry[1] = platform;
    entry[30] = 0x55;
    entry[31] = 0xAA;
    // The checksum is the negated sum of the sixteen little-endian words, taken while bytes 28 and
    // 29 are still zero, so all words including it add to zero modulo 0x10000. For platform 0 the
    // words 0x0001 and 0xAA55 sum to 0xAA56, and 0x10000 - 0xAA56 gives 0x55AA, stored low byte
    // first as 0xAA then 0x55.
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at < entry.size(); at += 2) {
        sum = static_cast<std::uint16_t>(sum + entry[at] + (entry[at + 1] << 8U));
    }
    // A sum of zero makes 0x10000, which narrows to a checksum of zero and still keeps the total
    // at zero.
    const auto checksum = static_cast<std::uint16_t>(0x10000 - sum);
    entry[28] = static_cast<std::uint8_t>(checksum);
    entry[29] = static_cast<std::uint8_t>(checksum >> 8U);
    return entry;
}

// An entry built on test::SectionEntry with the load segment written little-endian into bytes 2
// and 3 and the sector count into bytes 6 and 7; the default segment of 0 writes zeros there.
Bytes Entry(std::uint8_t indicator, std::uint8_t media, std::uint32_t rba, std::uint16_t count,
            std::uint16_t segment = 0) {
    Bytes entry = test::SectionEntry(indicator, media, rba);
    entry[2] = static_cast<std::uint8_t>(segment);
    entry[3] = static_cast<std::uint8_t>(segment >> 8U);
    entry[6] = static_cast<std::uint8_t>(count);
    entry[7] = static_cast<std::uint8_t>(count >> 8U);
    return entry;
}

// A header from test::SectionHeader with its platform byte at offset 1 replaced; the cases use
// indicator 0x90 for a header that more headers follow and 0x91 for the final one.
Bytes Header(std::uint8_t indicator, std::uint8_t platform, std::uint16_t entries) {
    Bytes header = test::SectionHeader(indicator, entries);
    header[1] = platform;
    return header;
}

// The records back to back, padded with zeros to whole sectors.
Bytes Catalog(const std::vector<Bytes>& records) {
    Bytes catalog;
    for (const Bytes& record : records) {
        catalog.insert(catalog.end(), record.begin(), record.end());
    }
    // Rounds up to whole sectors, so three 32-byte records (96 bytes) become one full sector and
    // an empty list stays empty; the zero padding is part of what the decoder is given.
    catalog.resize((catalog.size() + iso::kSectorSize - 1) / iso::kSectorSize * iso::kSectorSize);
    return catalog;
}

// One decoded entry as a case expects it; bytes is the image size the decoder derives, which in
// these cases is the sector count times 512 except for floppy emulation, where it is the fixed
// floppy size.
struct Expected {
    std::uint8_t platform;
    BootEmulation emulation;
    std::uint32_t rba;
    std::uint16_t count;
    std::uint64_t bytes;
};

// sections is how many section headers the walk records; the initial entry belongs to none, so a
// catalog without headers expects zero.
struct Case {
    const char* what;
    Bytes catalog;
    std::vector<Expected> entries;
    std::size_t sections;
};

std::vector<Case> Cases() {
    const Bytes x86 = ValidationEntry(iso::kPlatformX86);
    std::vector<Case> cases;
    // Media 0 means no emulation, and four 512-byte sectors give 2048 image bytes.
    cases.push_back({"initial entry only",
                     Catalog({x86, Entry(0x88, 0, 754, 4, 0x07C0)}),
                     {{0x00, BootEmulation::kNone, 754, 4, 2048}},
                     0});
    // Media 2 is the 1.44 MB floppy, whose image is 1474560 bytes whatever the sector count says.
    cases.push_back({"floppy initial entry",
                     Catalog({x86, Entry(0x88, 2, 26, 1)}),
                     {{0x00, BootEmulation::kFloppy144, 26, 1, 1474560}},
                     0});
    // Each entry takes its platform from the header it sits under, so the last entry is 0xEF
    // although the validation entry says x86. Media 4 is a one-sector hard disk (512 bytes), media
    // 1 the 1.2 MB floppy, and indicator 0x00 marks a non-bootable entry that is still listed.
    cases.push_back(
        {"x86 and EFI sections",
         Catalog({x86, Entry(0x88, 0, 754, 4), Header(0x90, 0x00, 2), Entry(0x88, 4, 800, 1),
                  Entry(0x00, 1, 900, 1), Header(0x91, 0xEF, 1), Entry(0x88, 0, 34, 2880)}),
         {{0x00, BootEmulation::kNone, 754, 4, 2048},
          {0x00, BootEmulation::kHardDisk, 800, 1, 512},
          {0x00, BootEmulation::kFloppy12, 900, 1, 1228800},
          {0xEF, BootEmulation::kNone, 34, 2880, 1474560}},
         2});
    // The header count of 2 covers entries only, so the walk steps over both extension records
    // after the first entry and still reaches the entry at 12.
    cases.push_back({"extension records are skipped",
                     Catalog({x86, Entry(0x88, 0, 10, 4), Header(0x91, 0x02, 2),
                              Entry(0x88, 0x20, 11, 4), test::SectionExtension(true),
                              test::SectionExtension(false), Entry(0x88, 0, 12, 4)}),
                     {{0x00, BootEmulation::kNone, 10, 4, 2048},
                      {0x02, BootEmulation::kNone, 11, 4, 2048},
                      {0x02, BootEmulation::kNone, 12, 4, 2048}},
                     1});
    // Three 32-byte records plus 70 entries make 2336 bytes, so the section runs into a second
    // sector; a count of 8 gives 4096 image bytes each.
    std::vector<Bytes> twoSectors = {x86, Entry(0x88, 0, 10, 4), Header(0x91, 0xEF, 70)};
    std::vector<Expected> seventyOne = {{0x00, BootEmulation::kNone, 10, 4, 2048}};
    for (std::uint32_t i = 0; i < 70; ++i) {
        twoSectors.push_back(Entry(0x88, 0, 100 + i, 8));
        seventyOne.push_back({0xEF, BootEmulation::kNone, 100 + i, 8, 4096});
    }
    cases.push_back({"a catalog over two sectors", Catalog(twoSectors), seventyOne, 1});
    // The header promises 0xFFFF entries, but only one follows before the zero padding, and the
    // walk ends there.
    cases.push_back(
        {"counts past the end stop at the end",
         Catalog({x86, Entry(0x88, 0, 10, 4), Header(0x91, 0x12, 0xFFFF), Entry(0x88, 0, 11, 4)}),
         {{0x00, BootEmulation::kNone, 10, 4, 2048}, {0x12, BootEmulation::kNone, 11, 4, 2048}},
         1});
    // Indicator 0x33 is neither bootable nor non-bootable, so the walk stops at it and never reads
    // the entry at 13.
    cases.push_back(
        {"an unusable entry ends the walk",
         Catalog({x86, Entry(0x88, 0, 10, 4), Header(0x91, 0, 3), Entry(0x88, 0, 11, 4),
                  Entry(0x33, 0, 12, 4), Entry(0x88, 0, 13, 4)}),
         {{0x00, BootEmulation::kNone, 10, 4, 2048}, {0x00, BootEmulation::kNone, 11, 4, 2048}},
         1});
    // An extension record that says another follows is followed by a header instead; the walk
    // stops there, so neither the second header nor the entry at 12 is counted.
    cases.push_back(
        {"a missing promised extension ends the walk",
         Catalog({x86, Entry(0x88, 0, 10, 4), Header(0x90, 0, 1), Entry(0x88, 0, 11, 4),
                  test::SectionExtension(true), Header(0x91, 0, 1), Entry(0x88, 0, 12, 4)}),
         {{0x00, BootEmulation::kNone, 10, 4, 2048}, {0x00, BootEmulation::kNone, 11, 4, 2048}},
         1});
    // Headers of no entries that never say they are the last: the walk goes on to the end of
    // the bytes and no further.
    std::vector<Bytes> looping = {x86, Entry(0x88, 0, 10, 4)};
    // Each zero-entry header is recorded as a section, so all 62 are counted.
    looping.insert(looping.end(), 62, Header(0x90, 0, 0));
    cases.push_back({"section headers without end",
                     Catalog(looping),
                     {{0x00, BootEmulation::kNone, 10, 4, 2048}},
                     62});
    return cases;
}

TEST(ElToritoCatalog, DecodesEveryEntryWithItsPlatformAndImage) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Every case must decode with a right checksum and key, the expected number of sections,
        // and the expected entries in order.
        const auto catalog = DecodeElToritoCatalog(c.catalog);
        ASSERT_TRUE(catalog);
        EXPECT_TRUE(catalog->checksumValid && catalog->keyValid);
        EXPECT_EQ(catalog->sections.size(), c.sections);
        ASSERT_EQ(catalog->entries.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            SCOPED_TRACE(i);
            const BootCatalogEntry& entry = catalog->entries[i];
            EXPECT_EQ(entry.platform, c.entries[i].platform);
            EXPECT_EQ(entry.emulation, c.entries[i].emulation);
            EXPECT_EQ(entry.loadRba, c.entries[i].rba);
            EXPECT_EQ(entry.sectorCount, c.entries[i].count);
            EXPECT_EQ(entry.imageBytes, c.entries[i].bytes);
            // Only the initial entry has no section; every later entry carries the header it came
            // under.
            EXPECT_EQ(entry.section.has_value(), i != 0);
        }
        // length is how far the walk read, which may be less than the padded bytes but never more.
        EXPECT_LE(catalog->length, c.catalog.size());
    }
}

TEST(ElToritoCatalog, KeepsEachEntrysFieldsAndItsPlaceInTheCatalog) {
    // Indicator 0x00 makes this entry non-bootable; its multi-byte values all have distinct bytes,
    // so a swapped or misplaced field shows in the checks.
    Bytes section = Entry(0x00, 0x40, 0x01020304, 0x0506, 0x07C0);
    section[4] = 0x0C;  // system type
    section[12] = 1;    // selection criteria type
    section[13] = 0xAB;
    // The records sit at 0 (validation), 32 (initial), 64 (header), 96 (section entry) and 128
    // (extension), so the walk ends at 160, well short of the padded sector.
    const auto catalog = DecodeElToritoCatalog(
        Catalog({ValidationEntry(iso::kPlatformPowerPc), Entry(0x88, 0, 20, 4, 0x07C0),
                 Header(0x91, 0xEF, 1), section, test::SectionExtension(false)}));
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->entries.size(), 2U);
    // The validation entry's platform becomes the catalog's and the initial entry's, while the
    // section entry takes 0xEF from its header.
    EXPECT_EQ(catalog->platform, iso::kPlatformPowerPc);
    EXPECT_EQ(catalog->entries[0].platform, iso::kPlatformPowerPc);
    EXPECT_TRUE(catalog->entries[0].bootable);
    const BootCatalogEntry& entry = catalog->entries[1];
    EXPECT_FALSE(entry.bootable);
    EXPECT_EQ(entry.mediaFlags, 0x40);
    EXPECT_EQ(entry.loadSegment, 0x07C0);
    EXPECT_EQ(entry.systemType, 0x0C);
    EXPECT_EQ(entry.sectorCount, 0x0506);
    EXPECT_EQ(entry.loadRba, 0x01020304U);
    EXPECT_EQ(entry.selectionType, 1);
    EXPECT_EQ(entry.selectionCriteria[0], 0xAB);
    EXPECT_EQ(entry.catalogOffset, 96U);
    // The extension record after the entry is kept with it as its 32 raw bytes.
    EXPECT_EQ(entry.extensions.size(), 32U);
    EXPECT_EQ(catalog->sections.at(0).catalogOffset, 64U);
    EXPECT_TRUE(catalog->sections[0].final);
    EXPECT_EQ(catalog->length, 160U);
    // The text gives the load RBA and sector count in decimal: 0x01020304 is 16909060 and 0x0506
    // is 1286.
    EXPECT_EQ(BootEntryText(entry), "platform=efi emulation=none image=16909060 sectors=1286");
}

TEST(ElToritoCatalog, RefusesOrFlagsDamagedValidationEntries) {
    const Bytes good = Catalog({ValidationEntry(0), Entry(0x88, 0, 10, 4)});
    // A wrong checksum or a missing key still decodes but clears the matching flag. A wrong header
    // ID, an initial indicator of 0x44, media type 5, or too few bytes refuse the whole catalog.
    Bytes badChecksum = good;
    badChecksum[28] ^= 1U;
    Bytes noKey = good;
    // Clearing the key byte also breaks the checksum, but only keyValid is checked here.
    noKey[31] = 0;
    Bytes badHeader = good;
    badHeader[0] = 2;
    Bytes badInitial = good;
    badInitial[32] = 0x44;
    Bytes unknownMedia = good;
    unknownMedia[33] = 5;

    const auto checksum = DecodeElToritoCatalog(badChecksum);
    ASSERT_TRUE(checksum);
    EXPECT_FALSE(checksum->checksumValid);
    const auto key = DecodeElToritoCatalog(noKey);
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->keyValid);
    EXPECT_FALSE(DecodeElToritoCatalog(badHeader));
    EXPECT_FALSE(DecodeElToritoCatalog(badInitial));
    EXPECT_FALSE(DecodeElToritoCatalog(unknownMedia));
    EXPECT_FALSE(DecodeElToritoCatalog({}));
    // 63 bytes are one short of the validation and initial entries together.
    EXPECT_FALSE(DecodeElToritoCatalog(std::span(good).first(63)));
}

TEST(ElToritoCatalog, NamesPlatformsAndEmulationsAsTheInfoLinesDo) {
    // Known platforms get short names; any other is shown as a hex number.
    EXPECT_EQ(BootPlatformName(0x00), "x86");
    EXPECT_EQ(BootPlatformName(0xEF), "efi");
    EXPECT_EQ(BootPlatformName(0x01), "ppc");
    EXPECT_EQ(BootPlatformName(0x02), "mac");
    EXPECT_EQ(BootPlatformName(0x12), "0x12");
    EXPECT_EQ(BootEmulationName(BootEmulation::kFloppy12), "floppy1.2");
    EXPECT_EQ(BootEmulationName(BootEmulation::kFloppy144), "floppy1.44");
    EXPECT_EQ(BootEmulationName(BootEmulation::kFloppy288), "floppy2.88");
    EXPECT_EQ(BootEmulationName(BootEmulation::kHardDisk), "harddisk");
}

}  // namespace
}  // namespace nerit
