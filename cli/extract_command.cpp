#include "cli/cli_commands.h"

namespace nerit::cli {

int ExtractCommand(const Arguments&) { return kUsageError; }

}  // namespace nerit::cli
