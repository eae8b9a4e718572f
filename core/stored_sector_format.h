// What a stride container stores for each logical sector, learnt from its sector 16, and how a
// raw sector is encoded whole at its place in the file's address sequence.
#pragma once

#include <cstdint>
#include <span>

#include "core/iso9660.h"

namespace nerit {

// The plain user data, a raw Mode 1 sector, a raw Mode 2 Form 1 sector, or a layout that cannot
// be written back soundly.
class StoredSectorFormat {
  public:
    enum class Kind { kPlain, kMode1, kMode2Form1, kUnwritable };

    // From the stride and the bytes in front of sector 16's user data (up to 24, fewer at
    // the start of the file): a raw sector must show its sync field and the mode its user
    // data's place implies (16: Mode 1, 24: Mode 2), and a valid address to count on from.
    // Any other raw layout (2336-byte Mode 2 without sync, say) is unwritable.
    static StoredSectorFormat Detect(std::uint32_t stride, std::span<const std::uint8_t> front);
    static StoredSectorFormat Plain() { return StoredSectorFormat(Kind::kPlain, 0); }
    // Raw Mode 1 sectors addressed from 00:02:00 on for sector 0, as a new raw file gets.
    static StoredSectorFormat NewMode1();

    Kind GetKind() const { return kind_; }
    bool IsRaw() const { return kind_ == Kind::kMode1 || kind_ == Kind::kMode2Form1; }
    // Where the user data begins in a stored sector.
    std::uint32_t UserDataOffset() const;

    // Fills in every field of logical sector `sector` but its user data. A Mode 2 sector that
    // was stored before keeps the Form 1 subheader it holds at 16; a new one, or one that
    // was Form 2, gets a plain Form 1 data subheader.
    void Encode(std::span<std::uint8_t, iso::kRawSectorSize> raw, std::uint64_t sector,
                bool stored) const;

  private:
    StoredSectorFormat(Kind kind, std::uint32_t sixteenthFrame)
        : kind_(kind), sixteenthFrame_(sixteenthFrame) {}

    Kind kind_;
    std::uint32_t sixteenthFrame_;  // the address of sector 16, in frames from 00:00:00
};

}  // namespace nerit
