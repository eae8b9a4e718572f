#include <cstdio>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "core/nerit_iso_control.h"

namespace nerit::cli {

int BootSaveCommand(const Arguments& arguments) {
    if (arguments.size() != 2) {
        std::fputs("usage: neritiso-cli boot-save IMAGE OUT\n", stderr);
        return kUsageError;
    }
    NeritISOControl& document = CommandDocument();
    ResultCode result = OpenImage(document, arguments[0]);
    if (Succeeded(result)) {
        result = document.SaveBootImage(arguments[1]);
    }
    return Succeeded(result) ? 0 : ReportFailure(result);
}

}  // namespace nerit::cli
