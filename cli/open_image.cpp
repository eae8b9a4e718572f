/*
 * Opens a command's image into the process-wide document, reading from a drive or from a file.
 * OpenImage picks the route with IsDrivePath. Only after a successful open does it print each load
 * diagnostic, escaped, and a count of the damaged entries left unlisted.
 */
#include "cli/open_image.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "cli/cli_output.h"
#include "drive/drive_layer.h"
#include "drive/drive_sector_source.h"
#include "platform/plain_file.h"

namespace nerit::cli {

NeritISOControl& CommandDocument() {
    // Allocated on the first call and never deleted; every later call returns the same document.
    static NeritISOControl* const document = new NeritISOControl;
    return *document;
}

namespace {

// The disc is opened untitled: a drive is no file that a save could write into.
Outcome OpenDrive(NeritISOControl& document, const std::string& path) {
    drive::StartDriveLayer();
    std::string cause;
    // On failure OpenDriveSource fills cause, which becomes the message with kCannotOpenFile.
    std::unique_ptr<SectorSource> source = drive::OpenDriveSource(path, cause);
    if (source == nullptr) {
        return {ResultCode::kCannotOpenFile, cause};
    }
    return document.Open(std::move(source), {});
}

Outcome OpenImageFile(NeritISOControl& document, const std::string& fileName) {
    const ResultCode result = document.Open(fileName);
    if (!Succeeded(result)) {
        // A plain read-only open is tried only to learn errno. If it also fails, errno gives the
        // reason; if it opens, the document's code is returned without a cause.
        if (!OpenExistingFile(fileName, O_RDONLY).Valid()) {
            return {result, PathCause("Can't open", fileName, errno)};
        }
    }
    return result;
}

}  // namespace

Outcome OpenImage(NeritISOControl& document, const std::string& fileName) {
    const Outcome result = drive::IsDrivePath(fileName) ? OpenDrive(document, fileName)
                                                        : OpenImageFile(document, fileName);
    if (!result.Ok()) {
        return result;
    }
    for (const std::string& damage : document.LoadDiagnostics()) {
        std::fprintf(stderr, "neritiso-cli: %s\n", EscapeName(damage, false).c_str());
    }
    if (const std::uint32_t unlisted = document.UnlistedDamage(); unlisted > 0) {
        // For example "3 more damaged entries".
        std::fprintf(stderr, "neritiso-cli: %u more damaged entries\n", unlisted);
    }
    return result;
}

}  // namespace nerit::cli
