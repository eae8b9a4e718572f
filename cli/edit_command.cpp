#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/image_path.h"
#include "cli/open_image.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "writer/image_writer.h"

namespace nerit::cli {

namespace {

struct EditOperation {
    std::string name;      // "--add", "--mkdir", ...
    std::string argument;  // what follows it
};

struct EditRequest {
    std::string image;  // empty for a new image
    std::vector<EditOperation> operations;
    bool save = false;
    std::optional<std::string> saveAs;
    bool progress = false;
};

// A failed edit: the code, and the text to show instead of the code's own message.
struct EditFailure {
    EditFailure(ResultCode result = ResultCode::kSuccess, std::string text = {})
        : code(result), message(std::move(text)) {}

    ResultCode code;
    std::string message;
};

const char* const kOperationsWithArgument[] = {"--add",  "--mkdir",     "--rm",   "--rename",
                                               "--copy", "--boot-load", "--label"};

bool TakesArgument(const std::string& name) {
    for (const char* operation : kOperationsWithArgument) {
        if (name == operation) {
            return true;
        }
    }
    return false;
}

bool ParseEdit(const Arguments& arguments, bool newImage, EditRequest& request) {
    std::size_t at = 0;
    if (!newImage) {
        if (arguments.empty() || arguments[0].starts_with("--")) {
            return false;
        }
        request.image = arguments[at++];
    }
    for (; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--save") {
            request.save = true;
        } else if (argument == "--progress") {
            request.progress = true;
        } else if (argument == "--boot-clear") {
            request.operations.push_back({argument, {}});
        } else if ((argument == "--saveas" || TakesArgument(argument)) &&
                   at + 1 < arguments.size()) {
            if (argument == "--saveas") {
                request.saveAs = arguments[++at];
            } else {
                request.operations.push_back({argument, arguments[++at]});
            }
        } else {
            return false;
        }
    }
    // Exactly one way to save; a new image has no file of its own to save into.
    return request.save != request.saveAs.has_value() && !(newImage && request.save);
}

// "LEFT=RIGHT" at the first '='.
bool SplitPair(const std::string& text, std::string& left, std::string& right) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    left = text.substr(0, equals);
    right = text.substr(equals + 1);
    return true;
}

NeritISONodeTree* FolderAt(NeritISOControl& document, const std::string& path) {
    NeritISONodeObject* node = ResolveImagePath(*document.Root(), path);
    return node != nullptr && node->IsDirectory() ? static_cast<NeritISONodeTree*>(node) : nullptr;
}

EditFailure Clash(const std::string& name) {
    return {ResultCode::kAlreadyExists, name + " has already been existed!"};
}

std::string LastName(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

EditFailure Add(NeritISOControl& document, const std::string& argument) {
    std::string folderPath;
    std::string hostPath;
    NeritISONodeTree* folder = nullptr;
    if (!SplitPair(argument, folderPath, hostPath) ||
        (folder = FolderAt(document, folderPath)) == nullptr) {
        return {ResultCode::kFailed};
    }
    if (folder->HasChildNamed(LastName(hostPath))) {
        return Clash(LastName(hostPath));
    }
    return {folder->AddFromDisk(hostPath).result};
}

EditFailure MakeFolder(NeritISOControl& document, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    NeritISONodeTree* folder =
        FolderAt(document, slash == std::string::npos ? "/" : path.substr(0, slash));
    if (folder == nullptr || name.empty()) {
        return {ResultCode::kFailed};
    }
    if (folder->HasChildNamed(name)) {
        return Clash(name);
    }
    const AddedNode made = folder->NewFolder();
    return {Succeeded(made.result) ? made.node->Rename(name) : made.result};
}

EditFailure Remove(NeritISOControl& document, const std::string& path) {
    NeritISONodeObject* node = ResolveImagePath(*document.Root(), path);
    if (node == nullptr || node->Parent() == nullptr) {
        return {ResultCode::kFailed};
    }
    return {node->Parent()->RemoveChild(node)};
}

EditFailure Rename(NeritISOControl& document, const std::string& argument) {
    std::string path;
    std::string name;
    NeritISONodeObject* node = nullptr;
    if (!SplitPair(argument, path, name) ||
        (node = ResolveImagePath(*document.Root(), path)) == nullptr) {
        return {ResultCode::kFailed};
    }
    if (node->Parent() == nullptr) {
        return {document.SetVolumeName(name)};
    }
    if (node->Parent()->HasChildNamed(name)) {
        return Clash(name);
    }
    return {node->Rename(name)};
}

EditFailure Copy(NeritISOControl& document, const std::string& argument) {
    std::string path;
    std::string folderPath;
    const NeritISONodeObject* node = nullptr;
    NeritISONodeTree* folder = nullptr;
    if (!SplitPair(argument, path, folderPath) ||
        (node = ResolveImagePath(*document.Root(), path)) == nullptr ||
        (folder = FolderAt(document, folderPath)) == nullptr) {
        return {ResultCode::kFailed};
    }
    if (folder->HasChildNamed(node->Name())) {
        return Clash(node->Name());
    }
    return {folder->CopyChild(node).result};
}

EditFailure Apply(NeritISOControl& document, const EditOperation& operation) {
    if (operation.name == "--add") {
        return Add(document, operation.argument);
    }
    if (operation.name == "--mkdir") {
        return MakeFolder(document, operation.argument);
    }
    if (operation.name == "--rm") {
        return Remove(document, operation.argument);
    }
    if (operation.name == "--rename") {
        return Rename(document, operation.argument);
    }
    if (operation.name == "--copy") {
        return Copy(document, operation.argument);
    }
    if (operation.name == "--boot-load") {
        return {document.LoadBootImage(operation.argument)};
    }
    if (operation.name == "--boot-clear") {
        document.ClearBootImage();
        return {};
    }
    return {document.SetVolumeName(operation.argument)};
}

void PrintProgress(const SaveProgress& progress) {
    if (progress.kind == SaveProgressKind::kSectors) {
        std::fprintf(stderr, "%llu/%llu\n", static_cast<unsigned long long>(progress.sectors),
                     static_cast<unsigned long long>(progress.total));
    } else if (progress.node != nullptr) {
        std::fprintf(stderr, "%s\n", EscapeName(progress.node->Name()).c_str());
    }
}

int RunEdit(const EditRequest& request) {
    NeritISOControl& document = CommandDocument();
    const ResultCode opened =
        request.image.empty() ? document.New() : OpenImage(document, request.image);
    if (!Succeeded(opened)) {
        return ReportFailure(opened);
    }
    for (const EditOperation& operation : request.operations) {
        const EditFailure failure = Apply(document, operation);
        if (!failure.message.empty()) {
            std::fprintf(stderr, "%s\n", failure.message.c_str());
            return static_cast<int>(CodeNumber(failure.code));
        }
        if (!Succeeded(failure.code)) {
            return ReportFailure(failure.code);
        }
    }
    const SaveProgressCallback progress =
        request.progress ? SaveProgressCallback(PrintProgress) : nullptr;
    const ResultCode saved = RunSave(document, request.saveAs, progress);
    return Succeeded(saved) ? 0 : ReportFailure(saved);
}

}  // namespace

int EditCommand(const Arguments& arguments) {
    EditRequest request;
    if (!ParseEdit(arguments, false, request)) {
        std::fputs("usage: neritiso-cli edit IMAGE [OPS...] (--save | --saveas OUT) [--progress]\n",
                   stderr);
        return kUsageError;
    }
    return RunEdit(request);
}

int NewCommand(const Arguments& arguments) {
    EditRequest request;
    if (!ParseEdit(arguments, true, request)) {
        std::fputs("usage: neritiso-cli new [OPS...] --saveas OUT [--progress]\n", stderr);
        return kUsageError;
    }
    return RunEdit(request);
}

}  // namespace nerit::cli
