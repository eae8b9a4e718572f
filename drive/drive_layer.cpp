/*
 * Builds the process's drive list from SG_IO device nodes and emulated disc files, and opens a
 * single drive by path outside that list. Environment variables choose which nodes and disc files
 * are searched. Each node that exists is opened and asked its INQUIRY name, then added unless a
 * usable drive of the same name is already listed. A node refused for permission stays listed as
 * unusable, with a hint that names its owning group. StartDriveLayer runs this search once and
 * then removes the device-path drives again.
 */
#include "drive/drive_layer.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "drive/drive_inquiry.h"
#include "drive/emulated_drive.h"
#include "drive/sg_io_transport.h"

namespace nerit::drive {

namespace {

constexpr char kDevicePathsVariable[] = "NERITISO_DEVICE_PATHS";
constexpr char kEmulatedDrivesVariable[] = "NERITISO_EMULATED_DRIVES";
constexpr int kDeviceNodeCount = 32;
constexpr char kDefaultDriveGroup[] = "cdrom";

// Splits a colon-separated list and drops empty parts: "a::b:" gives a and b, and an empty string
// gives no paths.
std::vector<std::string> SplitPaths(const char* list) {
    std::vector<std::string> paths;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        if (!part.empty()) {
            paths.emplace_back(part);
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return paths;
}

// The nodes to look at: those the variable names when it is set (even to nothing, which is
// how tests keep away from the machine's drives), else /dev/sr0 to /dev/sr31.
std::vector<std::string> DeviceNodePaths() {
    if (const char* named = std::getenv(kDevicePathsVariable)) {
        return SplitPaths(named);
    }
    std::vector<std::string> paths;
    for (int i = 0; i < kDeviceNodeCount; ++i) {
        paths.push_back("/dev/sr" + std::to_string(i));
    }
    return paths;
}

// When the variable is unset there are no emulated drives; unlike the device nodes, there is no
// default list.
std::vector<std::string> EmulatedDrivePaths() {
    const char* named = std::getenv(kEmulatedDrivesVariable);
    return named != nullptr ? SplitPaths(named) : std::vector<std::string>();
}

// The group that owns the node, which is the one to join for access.
std::string OwningGroup(const struct stat& node) {
    // getgrgid_r stores the group's strings in this buffer, so a group record too large for it
    // makes the lookup fail and the default name is used.
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    // A node owned by group 0 is given the default group name instead of its own, the same as a
    // failed lookup.
    if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && node.st_gid != 0) {
        return found->gr_name;
    }
    return kDefaultDriveGroup;
}

std::string NoAccessText(const std::string& path, const struct stat& node) {
    const std::string group = OwningGroup(node);
    return "no access to " + path + ": add your user to the '" + group +
           "' group (sudo usermod -aG " + group +
           " $USER, then log in again), or install a udev rule giving you access";
}

// Both errno values count as a permission problem; ReasonText reports any other error through
// strerror.
bool IsAccessDenied(int error) {
    return error == EACCES || error == EPERM;
}

// The name is asked before the transport moves into the handle. The handle is shared, so the list
// entry and any copies taken from it reach the same transport. maxTransfer stays at the default
// unless the caller changes it.
CDC_CDROM_INFO UsableDrive(std::unique_ptr<ScsiTransport> transport, const std::string& path) {
    CDC_CDROM_INFO info;
    info.name = InquireDriveName(*transport);
    info.path = path;
    info.handle = std::make_shared<CDC_HANDLE1>();
    info.handle->kind = CdcAccessKind::CDC_ACCESS_DEVICE;
    info.handle->transport = std::move(transport);
    return info;
}

// The handle exists but holds no transport; the non-empty reason is what makes Usable() false.
CDC_CDROM_INFO UnusableDrive(const std::string& path, std::string reason) {
    CDC_CDROM_INFO info;
    info.name = kUnknownDriveName;
    info.path = path;
    info.unusable = std::move(reason);
    info.handle = std::make_shared<CDC_HANDLE1>();
    info.handle->kind = CdcAccessKind::CDC_ACCESS_DEVICE;
    return info;
}

std::string ReasonText(const std::string& path, int error, const struct stat& node) {
    return IsAccessDenied(error) ? NoAccessText(path, node)
                                 : "cannot open " + path + ": " + std::strerror(error);
}

// The drive at a device node that exists; none when the node cannot be opened for a reason
// other than access (no device behind it).
std::optional<CDC_CDROM_INFO> OpenDeviceNode(const std::string& path, const struct stat& node) {
    // SgIoTransport::Open fills error when it returns null.
    int error = 0;
    std::unique_ptr<SgIoTransport> transport = SgIoTransport::Open(path, error);
    if (transport != nullptr) {
        return UsableDrive(std::move(transport), path);
    }
    if (IsAccessDenied(error)) {
        return UnusableDrive(path, NoAccessText(path, node));
    }
    // Other open errors drop the node without a word, so the list holds only nodes that opened or
    // that refused for permission.
    return std::nullopt;
}

CDC_CDROM_INFO OpenEmulated(const std::string& path) {
    std::string error;
    std::unique_ptr<ScsiTransport> transport = OpenEmulatedDrive(path, error);
    if (transport == nullptr) {
        return UnusableDrive(path, "cannot open the emulated disc " + path + ": " + error);
    }
    CDC_CDROM_INFO info = UsableDrive(std::move(transport), path);
    // The emulated drive's own limit replaces the default; DriveSectorSource divides it by the
    // sector size to decide how many sectors each read command asks for.
    info.maxTransfer = kEmulatedMaxTransfer;
    return info;
}

// Compares at most the first kDriveNameBytes bytes, ignoring case, and treats the shorter string
// as padded with zero bytes. So "VENDOR  Model" matches "vendor  MODEL", and names that differ
// only after byte 24 also match. When a is shorter than b, the zero against b's next byte fails
// the tolower comparison before the left == 0 check is reached.
bool SameName(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < kDriveNameBytes; ++i) {
        const unsigned char left = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char right = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (std::tolower(left) != std::tolower(right)) {
            return false;
        }
        if (left == 0) {
            return true;
        }
    }
    return true;
}

}  // namespace

// A function-local static, built on the first call and returned by every later one.
DriveLayer& DriveLayer::Shared() {
    static DriveLayer layer;
    return layer;
}

// ready_ is set before the search, so the layer counts as ready even when no drive is found.
void DriveLayer::InitDriveLayer() {
    ready_ = true;
    OpenPathDrives();
}

bool DriveLayer::AddDrive(CdcAccessKind kind, CDC_CDROM_INFO info) {
    // A drive that cannot be used has no name of its own to be matched by, and is never
    // dropped: the user has to learn why it cannot be used.
    const bool usable = info.unusable.empty();
    // Only a usable candidate is compared, and only against usable entries: the first drive listed
    // under a name keeps its place, and a later drive whose vendor and product read the same is
    // not added.
    if (usable && std::any_of(drives_.begin(), drives_.end(), [&](const CDC_CDROM_INFO& listed) {
            return listed.unusable.empty() && SameName(listed.name, info.name);
        })) {
        return false;
    }
    // The handle has to exist before kind is stored, because kind lives in the handle.
    if (info.handle == nullptr) {
        info.handle = std::make_shared<CDC_HANDLE1>();
    }
    info.handle->kind = kind;
    drives_.push_back(std::move(info));
    return true;
}

void DriveLayer::OpenPathDrives() {
    for (const std::string& path : DeviceNodePaths()) {
        struct stat node {};
        // A node that does not exist is skipped: an absent /dev/sr5 adds nothing.
        if (::stat(path.c_str(), &node) != 0) {
            continue;
        }
        if (std::optional<CDC_CDROM_INFO> drive = OpenDeviceNode(path, node)) {
            AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE, std::move(*drive));
        }
    }
    for (const std::string& path : EmulatedDrivePaths()) {
        // Emulated drives bypass the stat step; a disc file that cannot be opened is still listed,
        // as unusable with the reason.
        AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE, OpenEmulated(path));
    }
}

void DriveLayer::ClosePathDrives() {
    // Every entry added by AddDrive has a handle, and OpenPathDrives adds each one with the device
    // kind, so this removes the usable and unusable entries it added alike.
    std::erase_if(drives_, [](const CDC_CDROM_INFO& drive) {
        return drive.handle != nullptr && drive.handle->kind == CdcAccessKind::CDC_ACCESS_DEVICE;
    });
}

void StartDriveLayer() {
    DriveLayer& layer = DriveLayer::Shared();
    // Once the layer is ready, later calls do nothing.
    if (layer.DriveLayerReady()) {
        return;
    }
    layer.InitDriveLayer();
    layer.ClosePathDrives();
}

CDC_CDROM_INFO OpenDriveAt(const std::string& path) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        // errno here is the error from stat.
        return UnusableDrive(path, "cannot open " + path + ": " + std::strerror(errno));
    }
    // A regular file is opened as an emulated drive's disc, and gets that drive's transfer limit.
    if (S_ISREG(node.st_mode)) {
        return OpenEmulated(path);
    }
    // Directories, FIFOs, sockets and other file types are refused with this text.
    if (!S_ISCHR(node.st_mode) && !S_ISBLK(node.st_mode)) {
        return UnusableDrive(path, path + " is neither a drive's device node nor a disc file");
    }
    int error = 0;
    std::unique_ptr<SgIoTransport> transport = SgIoTransport::Open(path, error);
    // Unlike the listing, any open failure gives an unusable result, with either the access hint
    // or the strerror text.
    if (transport == nullptr) {
        return UnusableDrive(path, ReasonText(path, error, node));
    }
    return UsableDrive(std::move(transport), path);
}

}  // namespace nerit::drive
