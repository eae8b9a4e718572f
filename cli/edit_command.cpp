/*
 * Parses the edit and new commands into a request, applies its image changes to the process-wide
 * command document in command-line order, and saves the result. ParseEdit fills an EditRequest and
 * rejects bad combinations before anything is opened. RunEdit then opens the image, or starts an
 * empty one when no image was named, and passes each EditOperation to Apply. Apply splits the
 * operation's argument, resolves paths from the document root and calls a tree command. The first
 * failing step ends the run before the save. Stop signals are armed at the start, so a stop before
 * or during the save exits with the signal's status.
 */
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "cli/stop_signals.h"
#include "cli/usage.h"
#include "core/image_path.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/tree_commands.h"
#include "drive/drive_sector_source.h"
#include "writer/image_writer.h"

namespace nerit::cli {

namespace {

// One image change, kept in command-line order: the option as typed and the value after it, which
// is empty for --boot-clear.
struct EditOperation {
    std::string name;      // "--add", "--mkdir", ...
    std::string argument;  // what follows it
};

// ParseEdit accepts only a request with exactly one of save and saveAs; rockRidge stays on unless
// --no-rock-ridge is given.
struct EditRequest {
    std::string image;  // empty for a new image
    std::vector<EditOperation> operations;
    bool save = false;
    std::optional<std::string> saveAs;
    bool progress = false;
    bool rockRidge = true;
};

// Options that take the next argument as their value and become operations; --saveas also takes a
// value but is handled apart, since it names the output.
const char* const kOperationsWithArgument[] = {"--add",  "--mkdir",     "--rm",   "--rename",
                                               "--copy", "--boot-load", "--label"};

// Exact comparison with each entry, so a near miss such as "--addx" is false.
bool TakesArgument(const std::string& name) {
    for (const char* operation : kOperationsWithArgument) {
        if (name == operation) {
            return true;
        }
    }
    return false;
}

// Empty when the arguments make a request; else what is wrong with them.
std::string ParseEdit(const Arguments& arguments, bool newImage, EditRequest& request) {
    // Index of the next argument to read; it starts past the image when one is expected.
    std::size_t at = 0;
    if (!newImage) {
        // The edit command needs the image before any option, so "--save img" and an empty
        // argument list both fail here.
        if (arguments.empty() || arguments[0].starts_with("--")) {
            return "the image to edit comes first";
        }
        // The new command leaves image empty, and RunEdit reads that as a call for New.
        request.image = arguments[at++];
    }
    for (; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--save") {
            request.save = true;
        } else if (argument == "--progress") {
            request.progress = true;
        } else if (argument == "--no-rock-ridge") {
            request.rockRidge = false;
        } else if (argument == "--boot-clear") {
            request.operations.push_back({argument, {}});
        } else if (argument == "--saveas" || TakesArgument(argument)) {
            // A value-taking option in last place has nothing to take: "img --add" gives "--add
            // needs a value".
            if (at + 1 == arguments.size()) {
                return argument + " needs a value";
            }
            if (argument == "--saveas") {
                request.saveAs = arguments[++at];
            } else {
                // The value is taken verbatim even when it starts with "--", so "--label --save"
                // sets the label to "--save". A repeated --saveas keeps its last value.
                request.operations.push_back({argument, arguments[++at]});
            }
        } else {
            // A word starting with '-' is an unknown option; any other word is a stray operand,
            // such as a second image name.
            return (argument.starts_with("-") ? "unknown option " : "unexpected argument ") +
                   argument;
        }
    }
    // Exactly one way to save; a new image has no file of its own to save into.
    if (newImage && request.save) {
        return "a new image is saved with --saveas";
    }
    // A disc in a drive is read only: its edits go to a new image.
    if (request.save && drive::IsDrivePath(request.image)) {
        return "a disc in a drive is saved with --saveas";
    }
    // Both set and neither set give the same message. With only --save, save is true and saveAs is
    // empty; the two differ, so the empty string is returned.
    return request.save == request.saveAs.has_value() ? "--save or --saveas, one of them"
                                                      : std::string();
}

// "LEFT=RIGHT" at the first '='.
bool SplitPair(const std::string& text, std::string& left, std::string& right) {
    // Only the first '=' splits, so "a=b=c" gives "a" and "b=c"; either side may be empty.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    left = text.substr(0, equals);
    right = text.substr(equals + 1);
    return true;
}

Outcome NotAPair(const std::string& option, const std::string& argument, std::string_view shape) {
    return {ResultCode::kFailed, option + " takes " + std::string(shape) + ", not " + argument};
}

// A missing or non-folder IMAGEDIR fails before AddEntryFromDisk is called.
Outcome ApplyAdd(NeritISOControl& document, const std::string& argument) {
    std::string folderPath;
    std::string hostPath;
    if (!SplitPair(argument, folderPath, hostPath)) {
        return NotAPair("--add", argument, "IMAGEDIR=HOSTPATH");
    }
    NeritISONodeTree* folder = FolderAt(*document.Root(), folderPath);
    return folder == nullptr ? NotAFolder(folderPath) : AddEntryFromDisk(*folder, hostPath);
}

// IMAGEDIR/NAME at its last '/'; a NAME alone is made in the root.
Outcome ApplyMkdir(NeritISOControl& document, const std::string& path) {
    // "/a/b/new" gives folder "/a/b" and name "new"; a bare "new" gives folder "/" and name "new".
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderPath = slash == std::string::npos ? "/" : path.substr(0, slash);
    NeritISONodeTree* folder = FolderAt(*document.Root(), folderPath);
    if (folder == nullptr) {
        return NotAFolder(folderPath);
    }
    // Checked after the folder, so a trailing slash, as in "/a/", fails with this message only
    // when "/a" is a folder.
    if (name.empty()) {
        return {ResultCode::kFailed, "--mkdir takes IMAGEDIR/NAME, not " + path};
    }
    return MakeFolder(*folder, name);
}

Outcome ApplyRm(NeritISOControl& document, const std::string& path) {
    NeritISONodeObject* node = ResolveImagePath(*document.Root(), path);
    return node == nullptr ? NotInImage(path) : RemoveEntry(*node);
}

Outcome ApplyRename(NeritISOControl& document, const std::string& argument) {
    std::string path;
    std::string name;
    if (!SplitPair(argument, path, name)) {
        return NotAPair("--rename", argument, "PATH=NEWNAME");
    }
    NeritISONodeObject* node = ResolveImagePath(*document.Root(), path);
    return node == nullptr ? NotInImage(path) : RenameEntry(*node, name);
}

Outcome ApplyCopy(NeritISOControl& document, const std::string& argument) {
    std::string path;
    std::string folderPath;
    if (!SplitPair(argument, path, folderPath)) {
        return NotAPair("--copy", argument, "PATH=IMAGEDIR");
    }
    // The source is checked before the target folder, so when both are missing only the source is
    // reported.
    const NeritISONodeObject* node = ResolveImagePath(*document.Root(), path);
    if (node == nullptr) {
        return NotInImage(path);
    }
    NeritISONodeTree* folder = FolderAt(*document.Root(), folderPath);
    return folder == nullptr ? NotAFolder(folderPath) : CopyEntry(*node, *folder);
}

// Each option name is compared in turn. A name matched by no earlier test is handled as --label,
// the only option that ParseEdit leaves unmatched.
Outcome Apply(NeritISOControl& document, const EditOperation& operation) {
    if (operation.name == "--add") {
        return ApplyAdd(document, operation.argument);
    }
    if (operation.name == "--mkdir") {
        return ApplyMkdir(document, operation.argument);
    }
    if (operation.name == "--rm") {
        return ApplyRm(document, operation.argument);
    }
    if (operation.name == "--rename") {
        return ApplyRename(document, operation.argument);
    }
    if (operation.name == "--copy") {
        return ApplyCopy(document, operation.argument);
    }
    if (operation.name == "--boot-load") {
        const ResultCode loaded = document.LoadBootImage(operation.argument);
        if (loaded == ResultCode::kCannotLoadFile) {
            // errno is read straight after the load, before any other call can change it.
            return {loaded, PathCause("Can't read", operation.argument, errno)};
        }
        // Every other code, success included, passes through without a cause.
        return loaded;
    }
    if (operation.name == "--boot-clear") {
        document.ClearBootImage();
        return {};
    }
    return {document.SetVolumeName(operation.argument)};
}

void PrintProgress(const JobProgress& progress) {
    // Unit reports print "done/total", such as "12/300". Other reports print the escaped name of
    // their entry, and nothing when there is no entry.
    if (progress.kind == JobProgress::Kind::kUnits) {
        std::fprintf(stderr, "%llu/%llu\n", static_cast<unsigned long long>(progress.done),
                     static_cast<unsigned long long>(progress.total));
    } else if (progress.entry != nullptr) {
        std::fprintf(stderr, "%s\n", EscapeName(progress.entry->Name()).c_str());
    }
}

// What a shell reports for a command the signal ended: a script never takes a save that was
// stopped for a finished one.
int StoppedStatus() {
    // If StopSignal gives 2, the exit status is 130.
    return 128 + StopSignal();
}

int RunEdit(const EditRequest& request) {
    // A stop before the descriptors are written leaves the target as it was; until the save
    // starts, there is nothing to leave.
    CancelOnStopSignals();
    NeritISOControl& document = CommandDocument();
    const Outcome opened =
        request.image.empty() ? Outcome(document.New()) : OpenImage(document, request.image);
    if (!opened.Ok()) {
        return ReportFailure(opened);
    }
    // The operations run in order and stop at the first failure, which returns before RunSave.
    for (const EditOperation& operation : request.operations) {
        if (const Outcome applied = Apply(document, operation); !applied.Ok()) {
            return ReportFailure(applied);
        }
    }
    // A stop that arrives while the operations run is honoured here, before the save begins.
    if (StopToken().Requested()) {
        return StoppedStatus();
    }
    // Set just before the save, so it holds whatever the operations did to the document.
    document.SetWritesRockRidge(request.rockRidge);
    const ProgressSink progress = request.progress ? ProgressSink(PrintProgress) : nullptr;
    // With --save, saveAs is empty here; ParseEdit ensures that new images and drives always
    // arrive with it set.
    const Outcome saved = RunSave(document, request.saveAs, Job(StopToken(), progress));
    // Tested before the general failure, so a stopped save gives the signal status and not a
    // failure report.
    if (saved.Cancelled()) {
        return StoppedStatus();
    }
    if (!saved.Ok()) {
        return ReportFailure(saved);
    }
    // Parts of the image kept as they were, which the user may want to know of.
    if (!saved.cause.empty()) {
        std::cerr << saved.cause << "\n";
    }
    return 0;
}

}  // namespace

int EditCommand(const Arguments& arguments) {
    EditRequest request;
    // false: the first argument must be the image to edit.
    if (const std::string problem = ParseEdit(arguments, false, request); !problem.empty()) {
        return ReportUsage(
            "usage: neritiso-cli edit IMAGE [OPS...] (--save | --saveas OUT) [--no-rock-ridge] "
            "[--progress]\n",
            problem);
    }
    return RunEdit(request);
}

int NewCommand(const Arguments& arguments) {
    EditRequest request;
    // true: no image operand, and --save is refused.
    if (const std::string problem = ParseEdit(arguments, true, request); !problem.empty()) {
        return ReportUsage(
            "usage: neritiso-cli new [OPS...] --saveas OUT [--no-rock-ridge] [--progress]\n",
            problem);
    }
    return RunEdit(request);
}

}  // namespace nerit::cli
