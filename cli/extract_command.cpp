#include <atomic>
#include <cstdio>
#include <string_view>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/ctrl_c.h"
#include "cli/image_path.h"
#include "cli/open_image.h"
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

// The document a Ctrl-C stops; set before the handler is installed.
std::atomic<NeritISOControl*> interruptedDocument = nullptr;
static_assert(std::atomic<NeritISOControl*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);  // the document's stop flag

// Only lock-free atomic stores: safe in a signal handler. The file being copied finishes.
void StopOnInterrupt(int) {
    if (NeritISOControl* document = interruptedDocument.load()) {
        document->SetStopRequested(true);
    }
}

void StopOnCtrlC(NeritISOControl& document) {
    interruptedDocument.store(&document);
    OnCtrlC(StopOnInterrupt);
}

// "NAME BYTES" on stderr for each call, the name escaped as ls prints it.
void PrintProgress(const NeritISONodeObject& node, std::uint64_t bytesDone) {
    const std::string line = EscapeName(node.Name()) + " " + std::to_string(bytesDone) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int ExtractCommand(const Arguments& arguments) {
    ExtractRequest request;
    if (!ParseExtract(arguments, request)) {
        std::fputs("usage: neritiso-cli extract IMAGE DEST [PATH...] [--overwrite] [--progress]\n",
                   stderr);
        return kUsageError;
    }
    NeritISOControl& document = CommandDocument();
    if (const ResultCode opened = OpenImage(document, request.image); !Succeeded(opened)) {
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
            return ReportFailure(ResultCode::kFailed);
        }
        items.push_back(node);
    }
    StopOnCtrlC(document);
    const ExtractProgressCallback progress = request.progress ? PrintProgress : nullptr;
    const ResultCode result = ExtractItems(items, request.destination, request.overwrite, progress);
    return Succeeded(result) ? 0 : ReportFailure(result);
}

}  // namespace nerit::cli
