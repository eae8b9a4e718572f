/*
 * Builds the MODE SELECT(10) parameter list in a zeroed array through ByteWriter, with the write
 * parameters page placed straight after the mode header, so no block descriptor sits between them.
 */
#include "drive/write_parameters_list.h"

#include "core/byte_writer.h"

namespace nerit::drive {

std::array<std::uint8_t, kWriteParametersListBytes> WriteParametersList(bool testWrite,
                                                                        bool bufferUnderrunFree) {
    std::array<std::uint8_t, kWriteParametersListBytes> list{};
    ByteWriter out(list);
    const std::size_t page = mmc::kModeHeader10Bytes;
    out.Write711(page, mmc::kWriteParametersPage);
    out.Write711(page + 1, mmc::kWriteParametersPageLength);
    // The write type byte carries track-at-once, plus the test write and buffer underrun free bits
    // only when asked; every field not written here stays zero.
    out.Write711(
        page + mmc::kWriteTypeOffset,
        static_cast<std::uint8_t>(mmc::kTrackAtOnce | (testWrite ? mmc::kTestWriteBit : 0) |
                                  (bufferUnderrunFree ? mmc::kBufferUnderrunFreeBit : 0)));
    out.Write711(page + mmc::kTrackModeOffset,
                 static_cast<std::uint8_t>(mmc::kNextSessionAllowed << mmc::kMultisessionShift |
                                           mmc::kDataTrackUninterrupted));
    out.Write711(page + mmc::kDataBlockTypeOffset, mmc::kMode1Block);
    out.Write722(page + mmc::kAudioPauseOffset, mmc::kAudioPauseSectors);
    return list;
}

}  // namespace nerit::drive
