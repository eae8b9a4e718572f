/*
 * Implements the image conversion commands and the floppy read. Each one parses its arguments with
 * ParseConvert and reports a usage problem when the options or the operand count are wrong.
 * Otherwise it passes a worker to RunConversion, which runs it on its own thread with optional
 * progress. any2iso also accepts a drive path and reads the disc in place through the drive layer.
 */
#include <fcntl.h>

#include <cstdio>
#include <optional>

#include "cli/cli_commands.h"
#include "cli/conversion_run.h"
#include "cli/usage.h"
#include "drive/drive_layer.h"
#include "drive/drive_sector_source.h"
#include "platform/unique_fd.h"
#include "writer/conversion_to_iso.h"
#include "writer/floppy_device.h"
#include "writer/floppy_reader.h"
#include "writer/iso_to_bin.h"

namespace nerit::cli {

namespace {

using ConvertFunction = Outcome (*)(const std::string& source, const std::string& destination,
                                    const Job& job);

struct ConvertRequest {
    std::vector<std::string> operands;
    std::optional<std::string> device;
    bool progress = false;
};

// The operands and options of a conversion; --device only where allowDevice is set.
std::optional<ConvertRequest> ParseConvert(const Arguments& arguments, bool allowDevice) {
    ConvertRequest request;
    // --progress may appear anywhere. Any other argument starting with "--" fails the parse,
    // including --device when it is not allowed, when it is repeated, or when it comes last with
    // no value.
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (*it == "--progress") {
            request.progress = true;
        } else if (*it == "--device" && allowDevice && !request.device &&
                   std::next(it) != arguments.end()) {
            request.device = *++it;
        } else if (it->starts_with("--")) {
            return std::nullopt;
        } else {
            request.operands.push_back(*it);
        }
    }
    return request;
}

int SourceToDestination(const Arguments& arguments, ConvertFunction convert, const char* usage) {
    const auto request = ParseConvert(arguments, false);
    // A failed parse and a wrong operand count share one usage report, with OptionProblem
    // supplying the detail.
    if (!request || request->operands.size() != 2) {
        return ReportUsage(usage, OptionProblem(arguments, {"--progress"}));
    }
    const std::string source = request->operands[0];
    const std::string destination = request->operands[1];
    // [=] copies the paths and the function pointer into the worker that RunConversion runs on its
    // own thread.
    return RunConversion([=](const Job& job) { return convert(source, destination, job); },
                         request->progress);
}

// An image file through its container, or the disc in a drive read in place.
Outcome AnyOrDriveToIso(const std::string& path, const std::string& destination, const Job& job) {
    // Paths that are not drives go straight to the file conversion. A drive needs the layer
    // started and a sector source, and a failure to open that source is reported with its cause.
    if (!drive::IsDrivePath(path)) {
        return ConvertAnyToIso(path, destination, job);
    }
    drive::StartDriveLayer();
    std::string cause;
    const std::unique_ptr<SectorSource> source = drive::OpenDriveSource(path, cause);
    if (source == nullptr) {
        return {ResultCode::kCannotOpenFile, cause};
    }
    // Held open to tell whether the destination is the drive itself.
    const UniqueFd node(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return ConvertSourceToIso(*source, node.Get(), destination, job);
}

}  // namespace

int IsoToBinCommand(const Arguments& arguments) {
    return SourceToDestination(arguments, ConvertIsoToBin,
                               "usage: neritiso-cli iso2bin ISO BIN [--progress]\n");
}

int BinToIsoCommand(const Arguments& arguments) {
    return SourceToDestination(arguments, ConvertBinToIso,
                               "usage: neritiso-cli bin2iso BIN ISO [--progress]\n");
}

int AnyToIsoCommand(const Arguments& arguments) {
    return SourceToDestination(arguments, AnyOrDriveToIso,
                               "usage: neritiso-cli any2iso IMAGE ISO [--progress]\n");
}

int FloppyCommand(const Arguments& arguments) {
    const auto request = ParseConvert(arguments, true);
    // floppy takes exactly one operand, the output file; the device comes from --device, or else
    // from DefaultFloppyDevice.
    if (!request || request->operands.size() != 1) {
        return ReportUsage("usage: neritiso-cli floppy OUT [--device PATH] [--progress]\n",
                           OptionProblem(arguments, {"--progress"}, {"--device"}));
    }
    const std::string device = request->device.value_or(DefaultFloppyDevice());
    const std::string output = request->operands[0];
    return RunConversion([=](const Job& job) { return ReadFloppyNt(device, output, job); },
                         request->progress);
}

}  // namespace nerit::cli
