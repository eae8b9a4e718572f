// A CD drive for tests that serves a disc from memory: its sectors, its table of contents and
// its last session, as the multimedia commands the CD readers send ask for them. It can hold
// no disc, fail reads of chosen sectors, refuse READ CD as some drives do, and count what it
// was asked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "drive/cdc_drive.h"
#include "drive/scsi_transport.h"

namespace nerit::test {

struct MemoryTrack {
    std::uint32_t startLba = 0;
    bool data = true;
};

struct MemoryDisc {
    bool present = true;
    // Logical sectors of 2048 bytes from address 0.
    std::vector<std::uint8_t> sectors;
    std::vector<MemoryTrack> tracks;
    // The first track of the last session, 1-based, and where that session starts.
    std::uint8_t lastSessionTrack = 1;
    std::uint32_t lastSessionStart = 0;
    std::set<std::uint32_t> unreadable;
    bool refusesReadCd = false;
};

struct MemoryDriveLog {
    std::uint32_t speedCommands = 0;
    // Sectors delivered by READ CD or READ(10), in order of delivery.
    std::vector<std::uint32_t> sectorsRead;
    // Called with each delivered sector's address: lets a test act in mid-copy.
    std::function<void(std::uint32_t)> onSectorRead;
};

class MemoryCdTransport final : public drive::ScsiTransport {
  public:
    MemoryCdTransport(MemoryDisc disc, MemoryDriveLog& log) : disc_(std::move(disc)), log_(log) {}

    bool Execute(drive::CDC_COMMAND& command) override;

  private:
    void ReadToc(drive::CDC_COMMAND& command) const;
    void ReadSectors(drive::CDC_COMMAND& command, std::uint32_t lba, std::uint32_t count);
    std::uint32_t LeadOut() const;

    MemoryDisc disc_;
    MemoryDriveLog& log_;
};

// The drive layer set up, as the program does at start-up, without touching the machine's own
// drives: commands are sent only once it is ready.
void ReadyDriveLayer();

// Readies the layer before the first test of the program that registers it:
// ::testing::AddGlobalTestEnvironment(new ReadyDriveLayerEnvironment).
class ReadyDriveLayerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ReadyDriveLayer(); }
};

// A drive handle whose transport serves disc.
drive::CDC_HANDLE1 MemoryDrive(MemoryDisc disc, MemoryDriveLog& log);

}  // namespace nerit::test
