#include <cstdio>
#include <filesystem>
#include <string_view>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "cli/stop_signals.h"
#include "cli/usage.h"
#include "core/image_path.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "writer/extraction.h"

namespace nerit::cli {

namespace {

struct ExtractRequest {
    bool overwrite = false;
    bool progress = false;
    std::string image;
    std::string destination;
    std::vector<std::string> paths;
};

bool ParseExtract(const Arguments& arguments, ExtractRequest& request) {
    std::vector<std::string> operands;
    for (const std::string& argument : arguments) {
        if (argument == "--overwrite") {
            request.overwrite = true;
        } else if (argument == "--progress") {
            request.progress = true;
        } else if (argument.starts_with("--")) {
            return false;
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.size() < 2) {
        return false;
    }
    request.image = operands[0];
    request.destination = operands[1];
    request.paths.assign(operands.begin() + 2, operands.end());
    return true;
}

// "NAME BYTES" on stderr for each report, the name escaped as ls prints it.
void PrintProgress(const JobProgress& progress) {
    const std::string line =
        EscapeName(progress.entry->Name()) + " " + std::to_string(progress.entryBytes) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// A destination that does not exist yet is made, with the folders above it.
Outcome MakeDestination(const std::string& destination) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, error)) ||
        std::filesystem::create_directories(destination, error)) {
        return {};
    }
    return {ResultCode::kFailed, "Can't create " + destination + ": " + error.message()};
}

}  // namespace

int ExtractCommand(const Arguments& arguments) {
    ExtractRequest request;
    if (!ParseExtract(arguments, request)) {
        return ReportUsage(
            "usage: neritiso-cli extract IMAGE DEST [PATH...] [--overwrite] [--progress]\n",
            OptionProblem(arguments, {"--overwrite", "--progress"}));
    }
    NeritISOControl& document = CommandDocument();
    if (const Outcome opened = OpenImage(document, request.image); !opened.Ok()) {
        return ReportFailure(opened);
    }
    // Without a path, "all files": the root, whose entries go straight into DEST.
    std::vector<const NeritISONodeObject*> items;
    if (request.paths.empty()) {
        items.push_back(document.Root());
    }
    for (const std::string& path : request.paths) {
        const NeritISONodeObject* node = ResolveImagePath(*document.Root(), path);
        if (node == nullptr) {
            return ReportFailure(NotInImage(path));
        }
        items.push_back(node);
    }
    if (const Outcome made = MakeDestination(request.destination); !made.Ok()) {
        return ReportFailure(made);
    }
    // Ctrl-C finishes the file being copied and starts no other. Every file extracted is
    // whole, so a stop is no failure.
    CancelOnCtrlC();
    const ProgressSink progress = request.progress ? ProgressSink(PrintProgress) : nullptr;
    const Outcome result =
        ExtractItems(items, request.destination, request.overwrite, Job(StopToken(), progress));
    return result.Ok() || result.Cancelled() ? 0 : ReportFailure(result);
}

}  // namespace nerit::cli
