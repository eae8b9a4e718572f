// Builds small ISO 9660 images byte by byte for tests: volume descriptors, directory
// extents with any records (damaged ones included), boot catalogs, and the container
// wrappings (raw sectors, headers) the reader must see through.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/iso9660.h"
#include "core/record_date.h"

namespace nerit::test {

using Bytes = std::vector<std::uint8_t>;

struct DirRecord {
    std::uint32_t extent = 0;
    std::uint32_t dataLength = 0;
    std::uint8_t flags = 0;
    Bytes identifier;
    RecordDate date{103, 5, 7, 14, 3, 9};
    std::uint8_t extAttrLength = 0;
    std::optional<std::uint8_t> lengthOverride;  // the length byte, when it must lie
    std::optional<std::uint8_t> idLengthOverride;
    Bytes systemUse;
    // The big-endian halves of extent and dataLength, when they must disagree.
    std::optional<std::uint32_t> extentBigEndian;
    std::optional<std::uint32_t> dataLengthBigEndian;
};

Bytes Id(std::string_view text);
Bytes JolietId(std::u16string_view text);
DirRecord FileRecord(std::string_view name, std::uint32_t extent, std::uint32_t length);
DirRecord DirectoryRecord(std::string_view name, std::uint32_t extent, std::uint32_t length = 2048);
DirRecord SelfRecord(std::uint32_t extent, std::uint32_t length = 2048);
DirRecord ParentRecord(std::uint32_t extent, std::uint32_t length = 2048);
Bytes EncodeRecord(const DirRecord& record);

class ImageBuilder {
  public:
    explicit ImageBuilder(std::uint32_t sectors);

    void Descriptor(std::uint32_t lba, std::uint8_t type);
    void Primary(std::uint32_t lba, std::string_view volumeId, const DirRecord& root);
    void Supplementary(std::uint32_t lba, std::u16string_view volumeId, const DirRecord& root,
                       std::string_view escapes = "%/E");
    void Terminator(std::uint32_t lba);
    void BootRecord(std::uint32_t lba, std::uint32_t catalogLba,
                    std::string_view systemId = iso::kElToritoId);
    // Lays the records out from lba on, as mastering tools do: a record that does not fit
    // in the rest of a sector starts the next one.
    void Directory(std::uint32_t lba, const std::vector<DirRecord>& records);
    // A boot catalog: validation entry, then the default entry, then raw 32-byte entries.
    void BootCatalog(std::uint32_t lba, std::uint8_t indicator, std::uint8_t mediaType,
                     std::uint32_t loadRba, const std::vector<Bytes>& moreEntries = {});

    void Put(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void Put8(std::uint64_t offset, std::uint8_t value);
    void PutLe16(std::uint64_t offset, std::uint16_t value);
    void PutLe32(std::uint64_t offset, std::uint32_t value);
    void PutBoth32(std::uint64_t offset, std::uint32_t value);

    const Bytes& Image() const { return bytes_; }

  private:
    Bytes bytes_;
};

// 32-byte catalog entries.
Bytes SectionHeader(std::uint8_t indicator, std::uint16_t entries);
Bytes SectionEntry(std::uint8_t indicator, std::uint8_t mediaType, std::uint32_t loadRba);
Bytes SectionExtension(bool anotherFollows);

// The image (system area included) as raw 2352-byte sectors with its user data at
// userDataOffset (16 for Mode 1, 24 for Mode 2 Form 1) and a sync pattern in front.
Bytes AsRawSectors(std::span<const std::uint8_t> image, std::uint32_t userDataOffset);
// The image without its system area, behind a header of the given length.
Bytes BehindHeader(std::span<const std::uint8_t> image, std::size_t headerLength);

}  // namespace nerit::test
