/*
 * Lists each drive on stdout as one tab-separated line: index, trimmed name, path, and either ok
 * or the reason it is unusable, each escaped for one line.
 */
#include <string>
#include <string_view>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/usage.h"
#include "drive/drive_layer.h"

namespace nerit::cli {

namespace {

// Drives pad their INQUIRY names with spaces (and some with zeros).
std::string_view TrimmedName(std::string_view name) {
    // Strips trailing spaces and NUL bytes; a name made only of padding becomes empty, since
    // find_last_not_of then returns npos.
    const std::size_t end = name.find_last_not_of(std::string_view(" \0", 2));
    return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

}  // namespace

int DrivesCommand(const Arguments& arguments) {
    // drives takes no arguments; the report names the first one it finds.
    if (!arguments.empty()) {
        return ReportUsage("usage: neritiso-cli drives\n", "unexpected argument " + arguments[0]);
    }
    drive::StartDriveLayer();
    drive::DriveLayer& layer = drive::DriveLayer::Shared();
    // The drives stay open while the process runs.
    layer.OpenPathDrives();
    BufferedOut out(stdout);
    std::uint64_t index = 0;
    for (const drive::CDC_CDROM_INFO& drive : layer.DriveList()) {
        const std::string status = drive.Usable() ? "ok" : "unusable: " + drive.unusable;
        out << index++ << "\t" << EscapeName(TrimmedName(drive.name), false) << "\t"
            << EscapeName(drive.path, false) << "\t" << EscapeName(status, false) << "\n";
    }
    return 0;
}

}  // namespace nerit::cli
