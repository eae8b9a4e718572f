#include "cli/cli_commands.h"

namespace nerit::cli {

int BootSaveCommand(const Arguments&) { return kUsageError; }

}  // namespace nerit::cli
