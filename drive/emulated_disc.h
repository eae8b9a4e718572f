// The disc state file of an emulated drive, one file per drive: its state in a header and the
// sectors after it, each read and written in place, so that what one process writes the next
// one reads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drive/emulated_disc_state.h"
#include "platform/unique_fd.h"

namespace nerit::drive {

class EmulatedDisc {
  public:
    // A new file at path (replacing one there) holding state and blank sectors.
    static std::unique_ptr<EmulatedDisc> Create(const std::string& path,
                                                const EmulatedDiscState& state, std::string& error);
    static std::unique_ptr<EmulatedDisc> Open(const std::string& path, std::string& error);

    EmulatedDiscState& State() { return state_; }

    // Writes the state into the file's header; Sync makes it and the sectors durable.
    bool SaveState();
    bool Sync();
    // One sector at lba into out (2048 bytes of a data sector, 2352 of an audio one), or from
    // data; false past the capacity or when the file refuses.
    bool ReadSector(std::uint32_t lba, std::span<std::uint8_t> out) const;
    bool WriteSector(std::uint32_t lba, std::span<const std::uint8_t> data);
    // The 2048-byte data sectors in data from lba on, each in its slot, with one write.
    bool WriteDataSectors(std::uint32_t lba, std::span<const std::uint8_t> data);
    // Every sector blank again.
    bool EraseSectors();

  private:
    EmulatedDisc(UniqueFd file, EmulatedDiscState state)
        : file_(std::move(file)), state_(std::move(state)) {}

    UniqueFd file_;
    EmulatedDiscState state_;
    // The slots of the last data write, reused from one write to the next.
    std::vector<std::uint8_t> slots_;
};

}  // namespace nerit::drive
