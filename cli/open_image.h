// Opening the image a command works on, with the damaged entries reported on stderr.
#pragma once

#include <string>

#include "core/nerit_iso_control.h"

namespace nerit::cli {

// The document a command works on. It lives as long as the process: tearing a large tree
// down only to exit would take longer than listing it.
NeritISOControl& CommandDocument();

ResultCode OpenImage(NeritISOControl& document, const std::string& fileName);

}  // namespace nerit::cli
