/*
 * Opens IMAGE and saves its boot image to OUT. It accepts no options and exactly two operands, and
 * returns 0, or the failure's code after ReportFailure prints it.
 */
#include <cstdio>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "cli/usage.h"
#include "core/nerit_iso_control.h"

namespace nerit::cli {

int BootSaveCommand(const Arguments& arguments) {
    if (const std::string problem = OptionProblem(arguments, {});
        !problem.empty() || arguments.size() != 2) {
        return ReportUsage("usage: neritiso-cli boot-save IMAGE OUT\n", problem);
    }
    NeritISOControl& document = CommandDocument();
    Outcome result = OpenImage(document, arguments[0]);
    if (result.Ok()) {
        result = document.SaveBootImage(arguments[1]);
    }
    return result.Ok() ? 0 : ReportFailure(result);
}

}  // namespace nerit::cli
