#include "drive/sg_io_transport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace nerit::drive {

namespace {

// The driver byte of driver_status: "sense data was returned" is the one value that still
// means the command reached the drive and completed.
constexpr unsigned kDriverByteMask = 0x0F;
constexpr unsigned kDriverSense = 0x08;
constexpr unsigned kMillisecondsPerSecond = 1000;

int Direction(const CDC_COMMAND& command) {
    if (command.DataLength() == 0) {
        return SG_DXFER_NONE;
    }
    return command.direction == CdcDirection::kFromDrive ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
}

void* DataPointer(CDC_COMMAND& command) {
    if (command.direction == CdcDirection::kFromDrive) {
        return command.dataIn.data();
    }
    // SG_IO takes one pointer for both directions; the kernel only reads from it here.
    return const_cast<std::uint8_t*>(command.dataOut.data());
}

// No command waits longer than the slowest one needs (a full blank or a session close), and
// never 0, which the kernel would take for its own default.
unsigned TimeoutMilliseconds(std::uint32_t seconds) {
    return std::clamp<std::uint32_t>(seconds, 1, kCommandTimeoutSeconds) * kMillisecondsPerSecond;
}

bool Delivered(const sg_io_hdr_t& header) {
    const unsigned driverByte = header.driver_status & kDriverByteMask;
    return header.host_status == 0 && (driverByte == 0 || driverByte == kDriverSense);
}

}  // namespace

std::unique_ptr<SgIoTransport> SgIoTransport::Open(const std::string& path, int& error) {
    UniqueFd descriptor(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.Valid() && (errno == EACCES || errno == EROFS)) {
        descriptor = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    if (!descriptor.Valid()) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<SgIoTransport>(new SgIoTransport(std::move(descriptor)));
}

bool SgIoTransport::Execute(CDC_COMMAND& command) {
    if (command.cdbLength == 0 || command.cdbLength > kMaxCdbBytes ||
        command.senseLength > kSenseBytes) {
        return false;
    }
    std::array<std::uint8_t, kSenseBytes> sense{};
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.dxfer_direction = Direction(command);
    header.cmd_len = static_cast<unsigned char>(command.cdbLength);
    header.mx_sb_len = static_cast<unsigned char>(sense.size());
    header.dxfer_len = command.DataLength();
    header.dxferp = command.DataLength() == 0 ? nullptr : DataPointer(command);
    header.cmdp = command.cdb.data();
    header.sbp = sense.data();
    header.timeout = TimeoutMilliseconds(command.timeout);
    if (::ioctl(descriptor_.Get(), SG_IO, &header) < 0 || !Delivered(header)) {
        return false;
    }
    const std::size_t written = std::min<std::size_t>(header.sb_len_wr, command.senseLength);
    std::fill(command.sense.begin(), command.sense.end(), std::uint8_t{0});
    std::copy_n(sense.begin(), written, command.sense.begin());
    command.status = kStatusCompleted;
    return true;
}

}  // namespace nerit::drive
