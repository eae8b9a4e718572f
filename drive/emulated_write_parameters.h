// The write parameters mode page (05h) as an emulated drive takes it from MODE SELECT(10):
// checked field by field, since a burner that sends a wrong field must learn which.
#pragma once

#include <cstdint>
#include <span>

#include "drive/emulated_disc_state.h"
#include "drive/emulated_sense.h"

namespace nerit::drive {

struct WriteParameters {
    bool testWrite = false;
    // Closing the session leaves the disc open for another one.
    bool multisession = false;
};

// The parameter list (header, no block descriptor, page 05h) into parameters; kNoSense, or
// why the list is refused (parameters unchanged then): also a test write or buffer underrun
// protection that the writer does not offer.
SenseCode ParseWriteParameters(std::span<const std::uint8_t> list,
                               const EmulatedWriterFeatures& writer, WriteParameters& parameters);

}  // namespace nerit::drive
