#include "cli/cli_commands.h"

namespace nerit::cli {

int SizeCommand(const Arguments&) { return kUsageError; }

}  // namespace nerit::cli
