/*
 * Fills the volume descriptor sectors a save writes. The primary, Joliet, boot record and
 * terminator fillers each zero the whole sector and write the common header before their own
 * fields. FillLayoutFields zeroes nothing, so it runs on a primary or Joliet sector after that
 * sector's filler, once the volume size, the path table places and the root record are known.
 * DescriptorTimeText gives the time text both descriptors take.
 */
#include "writer/volume_descriptor_builder.h"

#include <algorithm>
#include <cstdio>

#include "core/byte_writer.h"
#include "core/iso9660.h"
#include "core/record_text.h"
#include "platform/utc_clock.h"

namespace nerit {

namespace {

// Written as both publisher and preparer: as text in the primary descriptor, and in ToJolietName's
// form in the Joliet one.
constexpr std::string_view kPreparer = "NeritISO V4.3 from Velbrok";
constexpr std::size_t kVolumeIdBytes = iso::kVdVolumeIdLength;

// Every descriptor begins with its type byte and the standard identifier, and keeps its version in
// the header's last byte.
void FillHeader(ByteWriter& sector, std::uint8_t type) {
    sector.Write711(iso::kVdType, type);
    sector.WriteText(iso::kVdStandardId, iso::kStandardId);
    sector.Write711(iso::kVdHeaderLength - 1, iso::kVdVersion);
}

// What the primary and Joliet descriptors share.
void FillCommon(ByteWriter& sector, const std::string& timeText) {
    // The logical block size is the sector size, and the creation and modification fields get the
    // same text.
    sector.Write723(iso::kVdSetSize, 0);
    sector.Write723(iso::kVdSequenceNumber, 1);
    sector.Write723(iso::kVdBlockSize, iso::kSectorSize);
    sector.WriteText(iso::kVdCreationTime, timeText);
    sector.WriteText(iso::kVdModificationTime, timeText);
    sector.Write711(iso::kVdFileStructureVersion, 1);
}

}  // namespace

std::string DescriptorTimeText(std::int64_t utcSeconds) {
    const CalendarTime time = UtcCalendar(utcSeconds);
    char text[32];
    // snprintf keeps the text within the 32-byte buffer, which leaves ample room for the 14
    // digits.
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

void FillPrimaryDescriptor(std::span<std::uint8_t> bytes, const std::string& volumeName,
                           const std::string& timeText) {
    // Zeroing first leaves every field not written here at zero.
    std::fill(bytes.begin(), bytes.end(), 0);
    ByteWriter sector(bytes);
    FillHeader(sector, iso::kVdTypePrimary);
    // A volume name longer than the field is cut to kVolumeIdBytes bytes.
    sector.WriteText(iso::kVdVolumeId, std::string_view(volumeName).substr(0, kVolumeIdBytes));
    FillCommon(sector, timeText);
    sector.WriteText(iso::kVdPublisherId, kPreparer);
    sector.WriteText(iso::kVdPreparerId, kPreparer);
    sector.Fill(iso::kVdCopyrightFile, 3 * iso::kVdFileIdLength, ' ');
}

void FillJolietDescriptor(std::span<std::uint8_t> bytes, const std::string& volumeName,
                          const std::string& timeText) {
    std::fill(bytes.begin(), bytes.end(), 0);
    ByteWriter sector(bytes);
    FillHeader(sector, iso::kVdTypeSupplementary);
    std::vector<std::uint8_t> name = ToJolietName(volumeName);
    // The converted name is cut to the field's length in bytes, not in characters.
    name.resize(std::min(name.size(), kVolumeIdBytes));
    sector.WriteBytes(iso::kVdVolumeId, name);
    // The escape sequence field marks this supplementary descriptor as Joliet; the first entry of
    // kJolietEscapes is used.
    sector.WriteText(iso::kVdEscapeSequences, iso::kJolietEscapes[0]);
    FillCommon(sector, timeText);
    const std::vector<std::uint8_t> preparer = ToJolietName(kPreparer);
    sector.WriteBytes(iso::kVdPublisherId, preparer);
    sector.WriteBytes(iso::kVdPreparerId, preparer);
}

void FillLayoutFields(std::span<std::uint8_t> bytes, const DescriptorLayout& layout) {
    ByteWriter sector(bytes);
    // The space size is written in both byte orders; the L table's sector is written little-endian
    // and the M table's big-endian.
    sector.Write733(iso::kVdSpaceSize, layout.volumeSpaceSize);
    sector.Write733(iso::kVdPathTableSize, layout.pathTableBytes);
    // No optional copies: 0 says there is none, as genisoimage writes it.
    sector.Write731(iso::kVdPathTableL, layout.pathTableL);
    sector.Write731(iso::kVdOptionalPathTableL, 0);
    sector.Write732(iso::kVdPathTableM, layout.pathTableM);
    sector.Write732(iso::kVdOptionalPathTableM, 0);
    // The root directory record, already built, is copied as it is.
    sector.WriteBytes(iso::kVdRootRecord, layout.rootRecord.View());
}

void FillBootRecord(std::span<std::uint8_t> bytes, std::uint32_t catalogSector) {
    std::fill(bytes.begin(), bytes.end(), 0);
    ByteWriter sector(bytes);
    FillHeader(sector, iso::kVdTypeBootRecord);
    sector.WriteText(iso::kBootSystemId, iso::kElToritoId);
    // The catalog sector is written as a 32-bit little-endian value.
    sector.Write731(iso::kBootCatalogLba, catalogSector);
}

void FillTerminator(std::span<std::uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), 0);
    ByteWriter sector(bytes);
    // A terminator holds only the header.
    FillHeader(sector, iso::kVdTypeTerminator);
}

}  // namespace nerit
