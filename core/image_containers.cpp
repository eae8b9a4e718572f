/*
 * Builds the three container kinds, each by filling one SectorMappedFile options record, and picks
 * one from a file name's extension. The iso layout takes 2048-byte sectors with a 2048-byte search
 * window and a 1 MiB search limit, and it writes a header and ends with the volume. The bin layout
 * takes raw 2352-byte sectors with a zero search limit. The cif layout measures its stride,
 * searches in 2352-byte windows up to 4 MiB and writes no header. Both bin and cif pad on close
 * and end at the footer.
 */
#include "core/image_containers.h"

#include <algorithm>
#include <cctype>

#include "core/iso9660.h"

namespace nerit {

namespace {

// 1U << 20U is 1048576 bytes; the limit below, 4U << 20U, is 4194304.
constexpr std::uint64_t kPlainSearchLimit = 1U << 20U;  // a header of up to 1 MiB
constexpr std::uint64_t kStrideSearchLimit = 4U << 20U;

// The four-iterator std::equal also compares lengths, so "is" never matches "iso"; tolower gets
// unsigned char values because a negative char is undefined for it.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

NeritISOFile::NeritISOFile()
    : SectorMappedFile({.stride = iso::kSectorSize,
                        .measureStride = false,
                        .searchWindow = iso::kSectorSize,
                        .searchLimit = kPlainSearchLimit,
                        .padOnClose = false,
                        .writesHeader = true,
                        .endsAtNeroFooter = false,
                        .endsWithVolume = true,
                        .kindName = "iso"}) {}

NeritBINFile::NeritBINFile()
    : SectorMappedFile({.stride = iso::kRawSectorSize,
                        .measureStride = false,
                        .searchWindow = iso::kRawSectorSize,
                        .searchLimit = 0,
                        .padOnClose = true,
                        .writesHeader = true,
                        .endsAtNeroFooter = true,
                        .endsWithVolume = false,
                        .kindName = "bin"}) {}

NeritCIFFile::NeritCIFFile()
    : SectorMappedFile({.stride = iso::kSectorSize,
                        .measureStride = true,
                        .searchWindow = iso::kRawSectorSize,
                        .searchLimit = kStrideSearchLimit,
                        .padOnClose = true,
                        .writesHeader = false,
                        .endsAtNeroFooter = true,
                        .endsWithVolume = false,
                        .kindName = "cif"}) {}

std::unique_ptr<SectorMappedFile> NewContainerForName(std::string_view fileName) {
    // rfind takes the last dot, so "disc.iso.bin" gives bin, "disc." gives an empty extension, and
    // "dir.v2/image" gives "v2/image"; both of the last two fall to cif.
    const std::size_t dot = fileName.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot + 1);
    if (EqualsIgnoringCase(extension, "iso")) {
        return std::make_unique<NeritISOFile>();
    }
    if (EqualsIgnoringCase(extension, "bin")) {
        return std::make_unique<NeritBINFile>();
    }
    // Every other extension, and a name with no dot at all, gets the layout whose stride is
    // measured on open.
    return std::make_unique<NeritCIFFile>();
}

}  // namespace nerit
