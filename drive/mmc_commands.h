// The SCSI multimedia commands the program sends, each with its command block and its verdict
// on the drive's answer: sense (no sense key), status (the path completed it) or transport
// (delivered). Every reply is decoded with bounds; a drive's reply is untrusted input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "drive/cdc_command.h"
#include "drive/cdc_drive.h"
#include "drive/mmc_records.h"

namespace nerit::drive {

// Sends command along the drive's path; false without a drive or transport, or when the path
// could not deliver it.
bool ExecuteCommand(CDC_HANDLE1* drive, CDC_COMMAND& command);

// True with mediaPresent when the drive is ready, or answers NOT READY (no disc).
bool TestUnitReady(CDC_HANDLE1& drive, bool& mediaPresent);
bool StartStopUnit(CDC_HANDLE1& drive, bool eject);
bool RezeroUnit(CDC_HANDLE1& drive);
bool ModeSelect10(CDC_HANDLE1& drive, bool pageFormat, bool savePages,
                  std::span<const std::uint8_t> parameters);
bool ReadCapabilities(CDC_HANDLE1& drive, CDC_CAPABILITIES& capabilities);
bool ReadWriteSpeeds(CDC_HANDLE1& drive, CDC_CAPABILITIES& capabilities,
                     std::vector<CDC_WRITE_SPEED_DESC>& speeds);
bool ReadDiscInformation(CDC_HANDLE1& drive, CDC_DISC_INFO& info);
// The tracks from firstTrack on, without the lead-out.
bool ReadTrackTable(CDC_HANDLE1& drive, std::uint8_t& firstTrack, std::uint8_t& lastTrack,
                    std::vector<CDC_TOC_DESC>& tracks);
// The 32-byte reply of READ TOC format 1 (the last session), empty on failure.
std::vector<std::uint8_t> ReadSessionInfo(CDC_HANDLE1& drive, std::uint8_t startTrack);
// kB/s, 0xFFFF for the fastest.
bool SetCdSpeed(CDC_HANDLE1& drive, std::uint16_t readSpeed, std::uint16_t writeSpeed);
// count 2048-byte sectors from lba, as many as buffer holds; true without a command when it
// holds none.
bool ReadCdSectors(CDC_HANDLE1& drive, std::uint32_t lba, std::uint32_t count,
                   std::span<std::uint8_t> buffer);
bool WriteSectors(CDC_HANDLE1& drive, std::uint32_t lba, std::uint32_t count,
                  std::span<const std::uint8_t> data);
bool SynchronizeCache(CDC_HANDLE1& drive);
bool CloseTrackSession(CDC_HANDLE1& drive, bool immediate, bool closeTrack, bool closeSession);
bool BlankDisc(CDC_HANDLE1& drive, bool immediate);

}  // namespace nerit::drive
