#include <cstdio>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"

namespace nerit::cli {

int SizeCommand(const Arguments& arguments) {
    if (arguments.empty()) {
        std::fputs("usage: neritiso-cli size PATH...\n", stderr);
        return kUsageError;
    }
    NeritISOControl& document = CommandDocument();
    document.New();
    for (const std::string& path : arguments) {
        if (const ResultCode added = document.Root()->AddFromDisk(path).result; !Succeeded(added)) {
            return ReportFailure(added);
        }
    }
    BufferedOut out(stdout);
    out << "usedSectors: " << document.UsedSectors() << "\n";
    return 0;
}

}  // namespace nerit::cli
