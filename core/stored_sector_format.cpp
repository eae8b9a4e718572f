/*
 * Decides from the bytes in front of sector 16's user data how a file stores sectors, and
 * re-encodes raw ones: a 2048 stride is plain, a raw stride is Mode 1 or Mode 2 Form 1 by its
 * header, any other cannot be written. Sector 16's header address anchors the addresses Encode
 * gives.
 */
#include "core/stored_sector_format.h"

#include <algorithm>

#include "core/cd_sector_header.h"
#include "core/cd_sector_layout.h"
#include "core/mode1_sector.h"
#include "core/mode2_form1_sector.h"

namespace nerit {

namespace {

// The header of the raw sector whose user data begins `userDataOffset` bytes into it, at the
// end of `front`; none when front does not reach back to its sync field.
std::optional<CdSectorHeader> HeaderInFront(std::span<const std::uint8_t> front,
                                            std::size_t userDataOffset) {
    if (front.size() < userDataOffset) {
        return std::nullopt;
    }
    // front ends where sector 16's user data begins, so its last userDataOffset bytes are that
    // sector's sync and header.
    return ReadCdSyncAndHeader(front.last(userDataOffset));
}

cd::Subheader KeptSubheader(std::span<const std::uint8_t, iso::kRawSectorSize> raw) {
    cd::Subheader subheader{};
    std::copy_n(raw.begin() + cd::kSubheaderOffset, cd::kSubheaderLength, subheader.begin());
    // A Form 2 submode is replaced by the Form 1 data subheader, as Encode lays the sector out as
    // Form 1.
    if ((subheader[cd::kSubmodeIndex] & cd::kSubmodeForm2) != 0) {
        return cd::kForm1DataSubheader;
    }
    return subheader;
}

}  // namespace

StoredSectorFormat StoredSectorFormat::Detect(std::uint32_t stride,
                                              std::span<const std::uint8_t> front) {
    if (stride == iso::kSectorSize) {
        return Plain();
    }
    const StoredSectorFormat unwritable(Kind::kUnwritable, 0);
    if (stride != iso::kRawSectorSize) {
        return unwritable;
    }
    struct Candidate {
        std::size_t userDataOffset;
        std::uint8_t mode;
        Kind kind;
    };
    // Mode 1 is tried first; a candidate counts only when the header's mode byte agrees.
    for (const Candidate candidate :
         {Candidate{cd::kUserDataOffset, cd::kMode1, Kind::kMode1},
          Candidate{cd::kForm1UserDataOffset, cd::kMode2, Kind::kMode2Form1}}) {
        const auto header = HeaderInFront(front, candidate.userDataOffset);
        if (!header || header->mode != candidate.mode) {
            continue;
        }
        const auto frames = header->address.Frames();
        // A header whose address gives no frame count makes the layout unwritable.
        return frames ? StoredSectorFormat(candidate.kind, *frames) : unwritable;
    }
    return unwritable;
}

StoredSectorFormat StoredSectorFormat::NewMode1() {
    // Sector 16 is placed 16 frames after kFirstSecond seconds, so sector 0 falls exactly at that
    // second.
    return StoredSectorFormat(Kind::kMode1, std::uint32_t{cd::kFirstSecond} * cd::kFramesPerSecond +
                                                iso::kSystemAreaSectors);
}

std::uint32_t StoredSectorFormat::UserDataOffset() const {
    switch (kind_) {
        case Kind::kMode1:
            return cd::kUserDataOffset;
        case Kind::kMode2Form1:
            return cd::kForm1UserDataOffset;
        case Kind::kPlain:
        case Kind::kUnwritable:
            break;
    }
    return 0;
}

void StoredSectorFormat::Encode(std::span<std::uint8_t, iso::kRawSectorSize> raw,
                                std::uint64_t sector, bool stored) const {
    const CdAddress address =
        CdAddress::AtFrame(sixteenthFrame_ + sector - iso::kSystemAreaSectors);
    if (kind_ == Kind::kMode1) {
        EncodeMode1Sector(raw, address);
    } else if (kind_ == Kind::kMode2Form1) {
        EncodeMode2Form1Sector(raw, address, stored ? KeptSubheader(raw) : cd::kForm1DataSubheader);
    }
}

}  // namespace nerit
