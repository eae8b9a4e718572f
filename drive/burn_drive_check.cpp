/*
 * Works out the burn dialog's state in two stages: first the writer's capabilities and speed list,
 * then the disc. Each stage may switch off flags the earlier one set. If the writer stage fails,
 * the disc is never queried and its text keeps its default.
 */
#include "drive/burn_drive_check.h"

#include "drive/mmc_commands.h"

namespace nerit::drive {

namespace {

// The writer's part: what it can do and the speeds it offers.
bool CheckWriter(CDC_HANDLE1& drive, const BurnCheckInput& input, BurnDriveCheck& check) {
    std::vector<CDC_WRITE_SPEED_DESC> speeds;
    if (!ReadWriteSpeeds(drive, check.capabilities, speeds) ||
        (check.capabilities.writesCdR == 0 && check.capabilities.writesCdRw == 0)) {
        return false;
    }
    check.erase = check.capabilities.writesCdRw != 0;
    check.burn = check.speedList = true;
    check.testWrite = check.capabilities.testWrite != 0;
    // A drive without buffer underrun protection would refuse the write parameters asking it.
    check.burnProof = check.capabilities.bufferUnderrunFree != 0;
    check.speeds = WriteSpeedItems(check.capabilities, speeds);
    check.speedSelection = KeptSpeedSelection(input.previousSpeed, check.speeds->size());
    // burn was set above and is now tied to the selection. With no previous selection or an empty
    // speed list, nothing can be burned.
    check.burn = check.speedSelection.has_value();
    return true;
}

// The disc's part: whether there is one, and whether it is blank.
void CheckDisc(CDC_HANDLE1& drive, BurnDriveCheck& check) {
    bool present = false;
    // If there is no disc, a query fails or the drive gives no answer, erase and burn are cleared
    // and the default text and problem flag stay.
    if (!TestUnitReady(drive, present) || !present || !ReadDiscInformation(drive, check.disc)) {
        check.erase = check.burn = false;
        return;
    }
    const bool erasable = check.disc.erasable != 0;
    check.discText = erasable ? kCdRwDiscText : kCdRDiscText;
    check.discProblem = false;
    check.erase = check.erase && erasable;
    // Any disc or last-session status other than 0 means the disc is not blank. It cannot be
    // burned, though a CD-RW may still be erased.
    if (check.disc.discStatus != 0 || check.disc.lastSessionState != 0) {
        check.burn = false;
        check.discText = erasable ? kCdRwNotBlankText : kNotBlankText;
        check.discProblem = true;
    }
}

}  // namespace

BurnDriveCheck CheckBurnDrive(CDC_HANDLE1* drive, const BurnCheckInput& input) {
    BurnDriveCheck check;
    if (drive == nullptr || !CheckWriter(*drive, input, check)) {
        check.erase = check.burn = check.testWrite = check.burnProof = check.speedList = false;
        return check;
    }
    CheckDisc(*drive, check);
    check.burn = check.burn && input.imageChosen;
    return check;
}

std::vector<WriteSpeedItem> WriteSpeedItems(const CDC_CAPABILITIES& capabilities,
                                            const std::vector<CDC_WRITE_SPEED_DESC>& speeds) {
    std::vector<WriteSpeedItem> items;
    const auto item = [](std::uint32_t multiple, std::uint16_t speed) {
        return WriteSpeedItem{std::to_string(multiple) + "X", speed};
    };
    for (const CDC_WRITE_SPEED_DESC& descriptor : speeds) {
        // Integer division makes the label: a descriptor of 1411 kB/s shows as 8X, while the exact
        // speed is kept in the item.
        items.push_back(item(descriptor.speed / kSingleSpeed, descriptor.speed));
    }
    if (!speeds.empty()) {
        return items;
    }
    // Fallback when the drive lists no speeds. A maximum of 7056 kB/s gives 40, so the items run
    // 2X to 40X, twenty in all. A maximum below 352 gives no items.
    const std::uint32_t most = capabilities.maxWriteSpeed / kSingleSpeed;
    for (std::uint32_t multiple = 2; multiple <= most; multiple += 2) {
        items.push_back(item(multiple, static_cast<std::uint16_t>(multiple * kSingleSpeed)));
    }
    return items;
}

std::optional<std::size_t> KeptSpeedSelection(std::optional<std::size_t> previous,
                                              std::size_t count) {
    if (count == 0 || !previous) {
        return std::nullopt;
    }
    // A previous index past the end is clamped to the last item: previous 5 with 3 items gives 2.
    return *previous < count ? *previous : count - 1;
}

}  // namespace nerit::drive
