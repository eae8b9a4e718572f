#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "cli/usage.h"
#include "core/image_path.h"
#include "core/mode_text.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"

namespace nerit::cli {

namespace {

struct ListRequest {
    bool recursive = false;
    bool longForm = false;
    std::string image;
    std::string path = "/";
};

// None when the operands are not IMAGE and at most one PATH.
std::optional<ListRequest> ParseList(const Arguments& arguments) {
    ListRequest request;
    std::size_t operands = 0;
    for (const std::string& argument : arguments) {
        if (argument == "-R") {
            request.recursive = true;
        } else if (argument == "-l") {
            request.longForm = true;
        } else if (++operands == 1) {
            request.image = argument;
        } else {
            request.path = argument;
        }
    }
    if (operands == 0 || operands > 2) {
        return std::nullopt;
    }
    return request;
}

// Entries without Rock Ridge show what the kernel gives them: read and search for all.
std::uint32_t ShownMode(const NeritISONodeObject& node) {
    if (node.Posix().Any()) {
        return node.Posix().mode;
    }
    return node.IsDirectory() ? S_IFDIR | 0555U : S_IFREG | 0444U;
}

// One line: kind, size, date, and the path (already escaped) from the root; the long form
// has the mode, owner and group in place of the kind, and a link's target at the end.
void WriteEntry(const NeritISONodeObject& node, std::string_view path, bool longForm,
                BufferedOut& out) {
    char date[kMaxDateText];
    if (longForm) {
        out << ModeText(ShownMode(node)) << " " << node.Posix().uid << " " << node.Posix().gid
            << " ";
    } else {
        out << (node.IsDirectory() ? "d " : "- ");
    }
    out << node.DataSize() << " " << std::string_view(date, FormatDateText(node.Date(), date))
        << " " << (path.empty() ? std::string_view("/") : path);
    if (longForm && node.IsSymbolicLink()) {
        out << " -> " << EscapeName(node.LinkTarget(), false);
    }
    out << "\n";
}

// `path` holds the folder's escaped path and is given back as it came.
void WriteChildren(const NeritISONodeTree& folder, std::string& path, const ListRequest& request,
                   BufferedOut& out) {
    const std::size_t length = path.size();
    for (const auto& child : folder.Children()) {
        path += '/';
        AppendEscapedName(path, child->Name());
        WriteEntry(*child, path, request.longForm, out);
        if (request.recursive && child->IsDirectory()) {
            WriteChildren(static_cast<const NeritISONodeTree&>(*child), path, request, out);
        }
        path.resize(length);
    }
}

// The escaped path of a node, from the root.
std::string EscapedPath(const NeritISONodeObject& node) {
    if (node.Parent() == nullptr) {
        return {};
    }
    return EscapedPath(*node.Parent()) + "/" + EscapeName(node.Name());
}

}  // namespace

int ListCommand(const Arguments& arguments) {
    const std::optional<ListRequest> parsed = ParseList(arguments);
    if (const std::string problem = OptionProblem(arguments, {"-R", "-l"});
        !problem.empty() || !parsed) {
        return ReportUsage("usage: neritiso-cli ls [-R] [-l] IMAGE [PATH]\n", problem);
    }
    const ListRequest& request = *parsed;
    NeritISOControl& document = CommandDocument();
    if (const Outcome opened = OpenImage(document, request.image); !opened.Ok()) {
        return ReportFailure(opened);
    }
    const NeritISONodeObject* node = ResolveImagePath(*document.Root(), request.path);
    if (node == nullptr) {
        return ReportFailure(NotInImage(request.path));
    }
    BufferedOut out(stdout);
    std::string path = EscapedPath(*node);
    if (node->IsDirectory()) {
        WriteChildren(static_cast<const NeritISONodeTree&>(*node), path, request, out);
    } else {
        WriteEntry(*node, path, request.longForm, out);
    }
    return 0;
}

}  // namespace nerit::cli
