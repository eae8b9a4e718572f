/*
 * Prints the sectors a document built from the given paths would use, after adding each path in
 * turn to the shared document.
 */
#include <cstdio>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "cli/usage.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/tree_commands.h"

namespace nerit::cli {

int SizeCommand(const Arguments& arguments) {
    if (arguments.empty()) {
        return ReportUsage("usage: neritiso-cli size PATH...\n");
    }
    NeritISOControl& document = CommandDocument();
    // Starts from an empty document so nothing from an earlier state counts toward the total.
    document.New();
    for (const std::string& path : arguments) {
        // The first path that fails ends the command with no count printed.
        if (const Outcome added = AddFromDiskWhole(*document.Root(), path); !added.Ok()) {
            return ReportFailure(added);
        }
    }
    BufferedOut out(stdout);
    out << "usedSectors: " << document.UsedSectors() << "\n";
    return 0;
}

}  // namespace nerit::cli
