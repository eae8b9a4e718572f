/*
 * Builds raw-sector images through the project's own sector encoders. RawSectors is the shared
 * loop: it places each 2048-byte slice of the image at a user data offset in a zeroed raw sector,
 * then hands the sector and its index to a callback that encodes the rest. Mode1Sectors and
 * Mode2Form1Sectors differ only in that offset and callback, with addresses counted from
 * firstFrame. MakeForm2 rewrites one sector of finished Mode 2 output. Mode2SectorsWithoutSync
 * lays out 2336-byte sectors itself, and WithNeroFooter appends a chunk list and footer to sector
 * bytes.
 */
#include "tests/support/raw_sector_images.h"

#include <algorithm>

#include "core/byte_writer.h"
#include "core/cd_address.h"
#include "core/mode1_sector.h"
#include "core/mode2_form1_sector.h"

namespace nerit::test {

namespace {

using Encode =
    std::function<void(std::span<std::uint8_t, iso::kRawSectorSize> sector, std::uint32_t index)>;

Bytes RawSectors(std::span<const std::uint8_t> image, std::size_t userDataOffset,
                 const Encode& encode) {
    // Rounded up; the last sector's missing data bytes stay zero.
    const std::size_t sectors = (image.size() + iso::kSectorSize - 1) / iso::kSectorSize;
    Bytes raw(sectors * iso::kRawSectorSize, 0);
    for (std::size_t s = 0; s < sectors; ++s) {
        const std::span<std::uint8_t, iso::kRawSectorSize> sector(
            raw.data() + s * iso::kRawSectorSize, iso::kRawSectorSize);
        const auto data = image.subspan(s * iso::kSectorSize);
        std::copy_n(data.begin(), std::min<std::size_t>(iso::kSectorSize, data.size()),
                    sector.begin() + static_cast<std::ptrdiff_t>(userDataOffset));
        // The callback runs after the user data is in place, so the encoder sees the sector's
        // final data bytes.
        encode(sector, static_cast<std::uint32_t>(s));
    }
    return raw;
}

void AppendBe32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
    }
}

void AppendText(Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

Bytes Mode1Sectors(std::span<const std::uint8_t> image, std::uint32_t firstFrame) {
    return RawSectors(image, cd::kUserDataOffset, [&](auto sector, std::uint32_t index) {
        // Sector index i gets frame firstFrame + i: with the default 150, sector 16 sits at frame
        // 166.
        EncodeMode1Sector(sector, CdAddress::AtFrame(firstFrame + index));
    });
}

Bytes Mode2Form1Sectors(std::span<const std::uint8_t> image, const SubheaderOf& subheaderOf,
                        std::uint32_t firstFrame) {
    return RawSectors(image, cd::kForm1UserDataOffset, [&](auto sector, std::uint32_t index) {
        // subheaderOf is asked once per sector, so tests can vary subheaders by index.
        EncodeMode2Form1Sector(sector, CdAddress::AtFrame(firstFrame + index), subheaderOf(index));
    });
}

void MakeForm2(Bytes& raw, std::uint32_t sector) {
    constexpr std::size_t kForm2EdcOffset = iso::kRawSectorSize - cd::kEdcLength;
    // Both subheader copies get the Form 2 submode and the last EDC-length bytes are zeroed; every
    // other byte of the sector is left as the encoder wrote it.
    const cd::Subheader form2 = {0, 0, cd::kSubmodeForm2, 0};
    const std::span<std::uint8_t> bytes(raw);
    ByteWriter writer(
        bytes.subspan(std::size_t{sector} * iso::kRawSectorSize, iso::kRawSectorSize));
    writer.WriteBytes(cd::kSubheaderOffset, form2);
    writer.WriteBytes(cd::kSubheaderCopyOffset, form2);
    writer.Fill(kForm2EdcOffset, cd::kEdcLength, 0);
}

Bytes Mode2SectorsWithoutSync(std::span<const std::uint8_t> image) {
    constexpr std::size_t kStride = 2336;
    // User data follows the two subheader copies directly.
    constexpr std::size_t kUserDataOffset = 2 * cd::kSubheaderLength;
    const std::size_t sectors = (image.size() + iso::kSectorSize - 1) / iso::kSectorSize;
    // Each sector's bytes past its 2048 data bytes stay zero.
    Bytes raw(sectors * kStride, 0);
    for (std::size_t s = 0; s < sectors; ++s) {
        std::uint8_t* sector = raw.data() + s * kStride;
        std::copy(cd::kForm1DataSubheader.begin(), cd::kForm1DataSubheader.end(), sector);
        std::copy(cd::kForm1DataSubheader.begin(), cd::kForm1DataSubheader.end(),
                  sector + cd::kSubheaderLength);
        const auto data = image.subspan(s * iso::kSectorSize);
        std::copy_n(data.begin(), std::min<std::size_t>(iso::kSectorSize, data.size()),
                    sector + kUserDataOffset);
    }
    return raw;
}

Bytes WithNeroFooter(Bytes sectors, bool newer) {
    // The byte length of the sector data, taken before anything is appended, and so the offset at
    // which the chunk list starts; the footer stores it.
    const std::size_t chunks = sectors.size();
    // Each chunk is a four-letter tag and a big-endian 32-bit size: "SINF" with 4 bytes of content
    // (the value 1), then "END!" with none.
    AppendText(sectors, "SINF");
    AppendBe32(sectors, 4);
    AppendBe32(sectors, 1);
    AppendText(sectors, "END!");
    AppendBe32(sectors, 0);
    if (newer) {
        AppendText(sectors, "NER5");
        // The newer footer stores the offset as 64 bits, high word first, then the low word below;
        // below 4 GiB the high word is 0.
        AppendBe32(sectors, static_cast<std::uint32_t>(std::uint64_t{chunks} >> 32U));
    } else {
        AppendText(sectors, "NERO");
    }
    AppendBe32(sectors, static_cast<std::uint32_t>(chunks));
    return sectors;
}

}  // namespace nerit::test
