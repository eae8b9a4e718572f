// The constants of ISO 9660 (ECMA-119), Joliet, El Torito and the CD sector layouts that the
// image core reads: sizes, descriptor types and the byte offsets of every field it uses.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nerit::iso {

// Logical sectors (ECMA-119 6.1.2: logical sector size 2048).
inline constexpr std::uint32_t kSectorSize = 2048;
inline constexpr std::uint32_t kSectorMask = kSectorSize - 1;
// ECMA-119 6.2.1: sectors 0 to 15 are the system area.
inline constexpr std::uint32_t kSystemAreaSectors = 16;
inline constexpr std::uint32_t kSystemAreaBytes = kSystemAreaSectors * kSectorSize;
inline constexpr std::uint32_t kFirstDescriptorSector = kSystemAreaSectors;
// The largest image the program handles, in logical sectors.
inline constexpr std::uint32_t kMaxImageSectors = 5247000;

// ECMA-130: a raw CD sector, and where the 2048 user-data bytes begin in it.
inline constexpr std::uint32_t kRawSectorSize = 2352;
inline constexpr std::uint32_t kMode1UserDataOffset = 16;
inline constexpr std::uint32_t kMode2Form1UserDataOffset = 24;

// Sectors needed for a byte count (below 8 TiB).
constexpr std::uint32_t SectorsForBytes(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(bytes / kSectorSize + ((bytes & kSectorMask) != 0 ? 1U : 0U));
}

// ECMA-119 8.1: the volume descriptor header.
inline constexpr std::size_t kVdType = 0;
inline constexpr std::size_t kVdStandardId = 1;
inline constexpr std::string_view kStandardId = "CD001";
inline constexpr std::size_t kVdHeaderLength = 7;  // type, "CD001", version

// ECMA-119 8.1.1: volume descriptor types.
inline constexpr std::uint8_t kVdTypeBootRecord = 0;
inline constexpr std::uint8_t kVdTypePrimary = 1;
inline constexpr std::uint8_t kVdTypeSupplementary = 2;
inline constexpr std::uint8_t kVdTypeTerminator = 255;

// ECMA-119 8.4 (primary) and 8.5 (supplementary) volume descriptor fields.
inline constexpr std::size_t kVdVolumeId = 40;
inline constexpr std::size_t kVdVolumeIdLength = 32;
inline constexpr std::size_t kVdEscapeSequences = 88;      // 8.5.6, supplementary only
inline constexpr std::size_t kVdSpaceSize = 80;            // 8.4.8, 733
inline constexpr std::size_t kVdSetSize = 120;             // 8.4.10, 723
inline constexpr std::size_t kVdSequenceNumber = 124;      // 8.4.11, 723
inline constexpr std::size_t kVdBlockSize = 128;           // 8.4.12, 723
inline constexpr std::size_t kVdPathTableSize = 132;       // 8.4.13, 733
inline constexpr std::size_t kVdPathTableL = 140;          // 8.4.14, 731
inline constexpr std::size_t kVdOptionalPathTableL = 144;  // 8.4.15, 731
inline constexpr std::size_t kVdPathTableM = 148;          // 8.4.16, 732
inline constexpr std::size_t kVdOptionalPathTableM = 152;  // 8.4.17, 732
inline constexpr std::size_t kVdPublisherId = 318;         // 8.4.20
inline constexpr std::size_t kVdPreparerId = 446;          // 8.4.21
inline constexpr std::size_t kVdIdentifierLength = 128;
inline constexpr std::size_t kVdCopyrightFile = 702;  // 8.4.23, then abstract and bibliographic
inline constexpr std::size_t kVdFileIdLength = 37;
inline constexpr std::size_t kVdCreationTime = 813;      // 8.4.26, 17-byte dates (8.4.26.1)
inline constexpr std::size_t kVdModificationTime = 830;  // 8.4.27
inline constexpr std::size_t kVdDateLength = 17;
inline constexpr std::size_t kVdFileStructureVersion = 881;  // 8.4.31
inline constexpr std::size_t kVdRootRecord = 156;
inline constexpr std::size_t kVdRootRecordLength = 34;

// The descriptor set a saved image begins with: primary, boot record, Joliet, terminator.
inline constexpr std::uint32_t kSavedDescriptorSectors = 4;
inline constexpr std::uint8_t kVdVersion = 1;

// Joliet: the escape sequences of UCS-2 levels 1, 2 and 3.
inline constexpr std::array<std::string_view, 3> kJolietEscapes = {"%/@", "%/C", "%/E"};
// Joliet: characters a name may not hold besides those below U+0020; readers take them for
// separators, a version or wildcards.
inline constexpr std::string_view kJolietForbidden = "*/:;?\\";
inline constexpr char16_t kJolietFirstAllowed = 0x20;

// The ASCII characters a Joliet name may not hold, as a table: names are tested byte by byte.
constexpr std::array<bool, 128> JolietForbiddenTable() {
    std::array<bool, 128> table{};
    for (std::size_t unit = 0; unit < kJolietFirstAllowed; ++unit) {
        table[unit] = true;
    }
    for (const char c : kJolietForbidden) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}
inline constexpr std::array<bool, 128> kJolietForbiddenTable = JolietForbiddenTable();

constexpr bool ForbiddenInJoliet(char16_t unit) {
    return unit < kJolietForbiddenTable.size() && kJolietForbiddenTable[unit];
}

// El Torito 1.0, boot record volume descriptor.
inline constexpr std::size_t kBootSystemId = 7;
inline constexpr std::string_view kElToritoId = "EL TORITO SPECIFICATION";
inline constexpr std::size_t kBootCatalogLba = 71;  // 7.3.1, little-endian
inline constexpr std::uint32_t kBootRecordSector = 17;

// ECMA-119 9.1: directory record fields.
inline constexpr std::size_t kDrLength = 0;               // 9.1.1, 711
inline constexpr std::size_t kDrExtAttrLength = 1;        // 9.1.2, 711
inline constexpr std::size_t kDrExtent = 2;               // 9.1.3, 733
inline constexpr std::size_t kDrDataLength = 10;          // 9.1.4, 733
inline constexpr std::size_t kDrRecordingDate = 18;       // 9.1.5, seven bytes
inline constexpr std::size_t kDrRecordingDateLength = 6;  // the GMT offset byte is not read
inline constexpr std::size_t kDrFileFlags = 25;           // 9.1.6
inline constexpr std::size_t kDrSequenceNumber = 28;      // 9.1.9, 723
inline constexpr std::size_t kDrIdLength = 32;            // 9.1.10, 711
inline constexpr std::size_t kDrId = 33;                  // 9.1.11
// A record shorter than this is not an entry (33 fixed bytes plus a one-byte identifier).
inline constexpr std::size_t kDrMinEntryLength = 34;
// ECMA-119 9.1.6: file flags.
inline constexpr std::uint8_t kFileFlagDirectory = 0x02;
// Set on every record of a file stored in several extents but its last.
inline constexpr std::uint8_t kFileFlagMultiExtent = 0x80;
// A record's data length is 32 bits: a larger file is written as records of this many bytes,
// whole sectors as every extent but the last must be, and one for the rest.
inline constexpr std::uint32_t kMaxExtentBytes = 0xFFFFF800;
// The records every directory extent begins with: itself and its parent, 34 bytes each.
inline constexpr std::uint32_t kDirectoryStartBytes = 2 * 34;
inline constexpr std::size_t kSelfRecordLength = 34;
inline constexpr std::uint8_t kSelfIdentifier = 0x00;
inline constexpr std::uint8_t kParentIdentifier = 0x01;
// The longest directory record.
inline constexpr std::size_t kMaxRecordLength = 255;
// ECMA-119 6.8.2.1: the levels of the directory hierarchy, the root's the first.
inline constexpr std::uint32_t kMaxDirectoryLevels = 8;

// ECMA-119 9.4: path table records.
inline constexpr std::size_t kPtIdLength = 0;
inline constexpr std::size_t kPtExtAttrLength = 1;
inline constexpr std::size_t kPtExtent = 2;
inline constexpr std::size_t kPtParent = 6;
inline constexpr std::size_t kPtId = 8;
// The file identifier ends its name at the version separator (ECMA-119 7.5.1).
inline constexpr char kVersionSeparator = ';';

// El Torito 1.0, boot catalog (32-byte entries).
inline constexpr std::size_t kCatalogEntryLength = 32;
inline constexpr std::size_t kCatValidationHeaderId = 0;  // 2.1, must be 1
inline constexpr std::uint8_t kValidationHeaderId = 1;
inline constexpr std::size_t kCatDefaultEntry = 32;  // 2.2, initial/default entry
inline constexpr std::size_t kCatFirstSectionHeader = 64;
// Entry fields, relative to the entry (2.2 default and 2.4 section entries alike).
inline constexpr std::size_t kEntryBootIndicator = 0;
inline constexpr std::size_t kEntryMediaType = 1;  // low four bits
inline constexpr std::size_t kEntryLoadRba = 8;    // little-endian
inline constexpr std::uint8_t kBootIndicatorBootable = 0x88;
inline constexpr std::uint8_t kBootIndicatorNotBootable = 0x00;
inline constexpr std::uint8_t kMediaTypeMask = 0x0F;
// 2.3: section header.
inline constexpr std::size_t kSectionHeaderIndicator = 0;
inline constexpr std::size_t kSectionHeaderEntryCount = 2;  // little-endian
inline constexpr std::uint8_t kSectionHeaderMore = 0x90;
inline constexpr std::uint8_t kSectionHeaderFinal = 0x91;
// 2.1: validation entry fields.
inline constexpr std::size_t kValidationPlatform = 1;
inline constexpr std::size_t kValidationIdString = 4;
inline constexpr std::size_t kValidationChecksum = 28;
inline constexpr std::size_t kValidationKey = 30;
inline constexpr std::uint8_t kValidationKey55 = 0x55;
inline constexpr std::uint8_t kValidationKeyAA = 0xAA;
// 2.2: default entry fields besides those shared with section entries.
inline constexpr std::size_t kEntryLoadSegment = 2;
inline constexpr std::size_t kEntrySystemType = 4;
inline constexpr std::size_t kEntrySectorCount = 6;
// 2.5: section entry extension.
inline constexpr std::size_t kExtensionIndicator = 0;
inline constexpr std::size_t kExtensionFlags = 1;
inline constexpr std::uint8_t kExtensionIndicatorValue = 0x44;
inline constexpr std::uint8_t kExtensionFollows = 0x20;
// 2.1 and 2.3: platform ids of the validation entry and section headers.
inline constexpr std::uint8_t kPlatformX86 = 0x00;
inline constexpr std::uint8_t kPlatformPowerPc = 0x01;
inline constexpr std::uint8_t kPlatformMac = 0x02;
inline constexpr std::uint8_t kPlatformEfi = 0xEF;
inline constexpr std::size_t kValidationIdStringLength = 24;
inline constexpr std::size_t kSectionHeaderPlatform = 1;
inline constexpr std::size_t kSectionHeaderIdString = 4;
inline constexpr std::size_t kSectionHeaderIdStringLength = 28;
// 2.4: section entry selection criteria.
inline constexpr std::size_t kEntrySelectionType = 12;
inline constexpr std::size_t kEntrySelectionCriteria = 13;
inline constexpr std::size_t kEntrySelectionCriteriaLength = 19;
// 2.2: media types besides the floppies; the high four bits of a section entry's are flags.
inline constexpr std::uint8_t kMediaNoEmulation = 0;
inline constexpr std::uint8_t kMediaHardDisk = 4;
// The sector count of no emulation and hard disk entries counts 512-byte virtual sectors.
inline constexpr std::uint32_t kVirtualSectorSize = 512;
// A catalog is read up to this many sectors: plenty for every entry a BIOS or firmware would
// look at, and a bound on what a hostile image makes the reader walk.
inline constexpr std::uint32_t kCatalogMaxSectors = 32;

// What mkisofs-like tools patch into a no emulation boot image about its own place, for the
// loader to find the rest of the disc: the boot information table (-boot-info-table) and GRUB's
// own address (--grub2-boot-info, the image's 512-byte block address plus 5, 64 bits).
inline constexpr std::size_t kBootInfoPvdLba = 8;
inline constexpr std::size_t kBootInfoImageLba = 12;
inline constexpr std::size_t kBootInfoImageLength = 16;
inline constexpr std::size_t kBootInfoChecksum = 20;
inline constexpr std::size_t kBootInfoChecksumFrom = 64;  // the checksum sums the words after it
inline constexpr std::size_t kGrubBootInfo = 2548;
inline constexpr std::uint64_t kGrubBootInfoBlockOffset = 5;

// The floppy emulations the program accepts, by media type (low four bits).
inline constexpr std::uint8_t kMedia12MB = 1;
inline constexpr std::uint8_t kMedia144MB = 2;
inline constexpr std::uint8_t kMedia288MB = 3;
inline constexpr std::uint32_t kBootImage12MB = 1228800;
inline constexpr std::uint32_t kBootImage144MB = 1474560;
inline constexpr std::uint32_t kBootImage288MB = 2949120;

// Size in bytes of the boot image of a media type; 0 for types the program refuses
// (no emulation, hard disk and all others).
constexpr std::uint32_t BootImageSizeForMedia(std::uint8_t mediaType) {
    switch (mediaType & kMediaTypeMask) {
        case kMedia12MB:
            return kBootImage12MB;
        case kMedia144MB:
            return kBootImage144MB;
        case kMedia288MB:
            return kBootImage288MB;
        default:
            return 0;
    }
}

}  // namespace nerit::iso
