// Opening the image a command works on, with the damaged entries reported on stderr.
#pragma once

#include <string>

#include "core/nerit_iso_control.h"
#include "core/outcome.h"

namespace nerit::cli {

// The document a command works on. It lives as long as the process: tearing a large tree
// down only to exit would take longer than listing it.
NeritISOControl& CommandDocument();

// A file that cannot be read at all says why (missing, a named pipe, no permission, ...).
Outcome OpenImage(NeritISOControl& document, const std::string& fileName);

}  // namespace nerit::cli
