/*
 * Encodes ISO 9660 directory records, volume descriptors and boot catalog entries byte by byte
 * into a test image. EncodeRecord turns a DirRecord, including deliberately inconsistent fields,
 * into bytes; the ImageBuilder methods place such bytes at lba * 2048 through Put. Put grows the
 * zero-filled buffer as needed, so calls can come in any order, and a later write overwrites an
 * earlier one. The free functions make identifiers and 32-byte catalog entries for the builder and
 * for tests, and AsRawSectors and BehindHeader wrap a finished Image() in the container layouts.
 */
#include "tests/support/image_builder.h"

#include <algorithm>
#include <stdexcept>

#include "core/iso9660.h"

namespace nerit::test {

Bytes Id(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes JolietId(std::u16string_view text) {
    Bytes bytes;
    for (const char16_t unit : text) {
        // UCS-2 big-endian, high byte first: u"A" becomes 00 41.
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8U));
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
    }
    return bytes;
}

DirRecord FileRecord(std::string_view name, std::uint32_t extent, std::uint32_t length) {
    DirRecord record;
    record.extent = extent;
    record.dataLength = length;
    record.identifier = Id(name);
    return record;
}

DirRecord DirectoryRecord(std::string_view name, std::uint32_t extent, std::uint32_t length) {
    DirRecord record = FileRecord(name, extent, length);
    record.flags = iso::kFileFlagDirectory;
    return record;
}

DirRecord SelfRecord(std::uint32_t extent, std::uint32_t length) {
    DirRecord record = DirectoryRecord("", extent, length);
    // The one-byte identifiers 0x00 and 0x01 are the special names for a directory's own record
    // and its parent's record.
    record.identifier = {0};
    return record;
}

DirRecord ParentRecord(std::uint32_t extent, std::uint32_t length) {
    DirRecord record = DirectoryRecord("", extent, length);
    record.identifier = {1};
    return record;
}

namespace {

void StoreLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void StoreBoth32(Bytes& bytes, std::size_t at, std::uint32_t value,
                 std::optional<std::uint32_t> bigEndian = std::nullopt) {
    StoreLe32(bytes, at, value);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + 4 + i] = static_cast<std::uint8_t>(bigEndian.value_or(value) >> (8 * (3 - i)));
    }
}

}  // namespace

Bytes EncodeRecord(const DirRecord& record) {
    // 33 fixed bytes plus the identifier, padded to an even length before the system use: "A"
    // gives 34, "AB" gives 35 padded to 36.
    std::size_t length = 33 + record.identifier.size();
    length += length % 2;
    length += record.systemUse.size();
    // The length lives in one byte, so 255 is the most it can state.
    if (length > 255) {
        throw std::length_error("directory record too long");
    }
    Bytes bytes(length, 0);
    bytes[iso::kDrLength] = record.lengthOverride.value_or(static_cast<std::uint8_t>(length));
    bytes[iso::kDrExtAttrLength] = record.extAttrLength;
    StoreBoth32(bytes, iso::kDrExtent, record.extent, record.extentBigEndian);
    StoreBoth32(bytes, iso::kDrDataLength, record.dataLength, record.dataLengthBigEndian);
    const RecordDate& d = record.date;
    const std::uint8_t date[] = {d.yearsSince1900, d.month, d.day, d.hour, d.minute, d.second};
    std::copy(std::begin(date), std::end(date), bytes.begin() + iso::kDrRecordingDate);
    bytes[iso::kDrFileFlags] = record.flags;
    bytes[28] = 1;  // volume sequence number 1 (9.1.9)
    // Byte 31 is the big-endian low byte of the same 16-bit field, whose little-endian half starts
    // at 28.
    bytes[31] = 1;
    // The override lets the length byte disagree with the identifier bytes, which are still
    // written in full.
    bytes[iso::kDrIdLength] =
        record.idLengthOverride.value_or(static_cast<std::uint8_t>(record.identifier.size()));
    std::copy(record.identifier.begin(), record.identifier.end(), bytes.begin() + iso::kDrId);
    // System use takes the record's last bytes, after any padding byte.
    std::copy(record.systemUse.begin(), record.systemUse.end(),
              bytes.end() - static_cast<std::ptrdiff_t>(record.systemUse.size()));
    // A record that claims to be shorter than its fields takes only that many bytes.
    if (record.lengthOverride && *record.lengthOverride > 0 && *record.lengthOverride < length) {
        // An override of 0, or one at least the true length, keeps every byte, so the length byte
        // may claim zero or more than is there.
        bytes.resize(*record.lengthOverride);
    }
    return bytes;
}

// Widened to size_t before multiplying, so a large sector count cannot wrap in 32 bits.
ImageBuilder::ImageBuilder(std::uint32_t sectors) : bytes_(std::size_t{sectors} * 2048, 0) {}

void ImageBuilder::Put(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Writes past the end extend the image with zeros up to the end of the new bytes.
    if (offset + bytes.size() > bytes_.size()) {
        bytes_.resize(offset + bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void ImageBuilder::Put8(std::uint64_t offset, std::uint8_t value) {
    Put(offset, Bytes{value});
}

void ImageBuilder::PutLe16(std::uint64_t offset, std::uint16_t value) {
    // Low byte first.
    Put(offset, Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8U)});
}

void ImageBuilder::PutLe32(std::uint64_t offset, std::uint32_t value) {
    Bytes bytes(4);
    StoreLe32(bytes, 0, value);
    Put(offset, bytes);
}

void ImageBuilder::PutBoth32(std::uint64_t offset, std::uint32_t value) {
    Bytes bytes(8);
    StoreBoth32(bytes, 0, value);
    Put(offset, bytes);
}

void ImageBuilder::Descriptor(std::uint32_t lba, std::uint8_t type) {
    // Each descriptor starts with its type byte, the standard identifier at bytes 1..5 and version
    // 1 at byte 6.
    const std::uint64_t at = std::uint64_t{lba} * 2048;
    Put8(at, type);
    Put(at + 1, Id(iso::kStandardId));
    Put8(at + 6, 1);
}

void ImageBuilder::Primary(std::uint32_t lba, std::string_view volumeId, const DirRecord& root) {
    Descriptor(lba, iso::kVdTypePrimary);
    const std::uint64_t at = std::uint64_t{lba} * 2048;
    // The volume identifier field holds 32 bytes, padded with spaces.
    Bytes id(32, ' ');
    std::copy(volumeId.begin(), volumeId.end(), id.begin());
    Put(at + iso::kVdVolumeId, id);
    Put(at + iso::kVdRootRecord, EncodeRecord(root));
}

void ImageBuilder::Supplementary(std::uint32_t lba, std::u16string_view volumeId,
                                 const DirRecord& root, std::string_view escapes) {
    Descriptor(lba, iso::kVdTypeSupplementary);
    const std::uint64_t at = std::uint64_t{lba} * 2048;
    std::u16string padded(volumeId);
    // 16 UCS-2 units fill the same 32-byte field.
    padded.resize(16, u' ');
    Put(at + iso::kVdVolumeId, JolietId(padded));
    // The escape sequences are written as given, so tests can pass ones other than the default.
    Put(at + iso::kVdEscapeSequences, Id(escapes));
    Put(at + iso::kVdRootRecord, EncodeRecord(root));
}

void ImageBuilder::Terminator(std::uint32_t lba) {
    Descriptor(lba, iso::kVdTypeTerminator);
}

void ImageBuilder::BootRecord(std::uint32_t lba, std::uint32_t catalogLba,
                              std::string_view systemId) {
    Descriptor(lba, iso::kVdTypeBootRecord);
    const std::uint64_t at = std::uint64_t{lba} * 2048;
    Put(at + iso::kBootSystemId, Id(systemId));
    // The boot catalog's sector number, little-endian.
    PutLe32(at + iso::kBootCatalogLba, catalogLba);
}

void ImageBuilder::Directory(std::uint32_t lba, const std::vector<DirRecord>& records) {
    std::uint64_t at = std::uint64_t{lba} * 2048;
    for (const DirRecord& record : records) {
        const Bytes bytes = EncodeRecord(record);
        // The end of the sector that at falls in; for example, at lba * 2048 + 2040 a 34-byte
        // record does not fit, so it starts at the next sector, and the tail left behind stays
        // zero.
        const std::uint64_t sectorEnd = (at / 2048 + 1) * 2048;
        if (at + bytes.size() > sectorEnd) {
            at = sectorEnd;
        }
        Put(at, bytes);
        at += bytes.size();
        at += at & 1U;  // the walk resumes at an even offset after a record of odd length
    }
}

void ImageBuilder::BootCatalog(std::uint32_t lba, std::uint8_t indicator, std::uint8_t mediaType,
                               std::uint32_t loadRba, const std::vector<Bytes>& moreEntries) {
    const std::uint64_t at = std::uint64_t{lba} * 2048;
    // The validation entry fills bytes 0..31, the default entry 32..63, and moreEntries follow
    // back to back from 64.
    Put8(at, 1);                               // validation entry header ID
    Put8(at + 30, 0x55), Put8(at + 31, 0xAA);  // key bytes
    Put(at + 32, SectionEntry(indicator, mediaType, loadRba));
    std::uint64_t next = at + 64;
    for (const Bytes& entry : moreEntries) {
        Put(next, entry);
        next += entry.size();
    }
}

Bytes SectionHeader(std::uint8_t indicator, std::uint16_t entries) {
    Bytes bytes(32, 0);
    bytes[0] = indicator;
    // Entry count, little-endian, in bytes 2..3.
    bytes[2] = static_cast<std::uint8_t>(entries);
    bytes[3] = static_cast<std::uint8_t>(entries >> 8U);
    return bytes;
}

Bytes SectionEntry(std::uint8_t indicator, std::uint8_t mediaType, std::uint32_t loadRba) {
    Bytes bytes(32, 0);
    bytes[0] = indicator;
    bytes[1] = mediaType;
    // Load sector number, little-endian, in bytes 8..11.
    StoreLe32(bytes, 8, loadRba);
    return bytes;
}

Bytes SectionExtension(bool anotherFollows) {
    Bytes bytes(32, 0);
    bytes[0] = 0x44;
    // Byte 1 is 0x20 only when another extension is to follow.
    bytes[1] = anotherFollows ? 0x20 : 0x00;
    return bytes;
}

Bytes AsRawSectors(std::span<const std::uint8_t> image, std::uint32_t userDataOffset) {
    static constexpr std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // Rounded up, so 5000 bytes give 3 sectors, the last holding 904 bytes and then zeros.
    const std::size_t sectors = (image.size() + 2047) / 2048;
    Bytes raw(sectors * 2352, 0);
    for (std::size_t s = 0; s < sectors; ++s) {
        std::uint8_t* sector = raw.data() + s * 2352;
        std::copy(std::begin(kSync), std::end(kSync), sector);
        // Only the sync and mode byte are set; address, EDC and ECC bytes stay zero.
        sector[15] = userDataOffset == 16 ? 1 : 2;  // mode byte
        const std::size_t from = s * 2048;
        const std::size_t length = std::min<std::size_t>(2048, image.size() - from);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), length,
                    sector + userDataOffset);
    }
    return raw;
}

Bytes BehindHeader(std::span<const std::uint8_t> image, std::size_t headerLength) {
    Bytes bytes(headerLength, 0xAB);
    // Drops the first 32768 bytes (sectors 0..15) and puts headerLength bytes of 0xAB in front, so
    // sector 16 starts at headerLength; the image must hold at least those 32768 bytes.
    bytes.insert(bytes.end(), image.begin() + 32768, image.end());
    return bytes;
}

}  // namespace nerit::test
